import QtQuick
import QtTest
import TavrixNotes

TestCase {
    id: testCase
    name: "NoteEditor"
    when: windowShown
    visible: true
    width: 1400
    height: 860

    Component { id: editorComponent; NoteEditorPage {} }

    function initTestCase() { S.languageCode = "en" }

    function makeEditor(width) {
        const page = createTemporaryObject(editorComponent, testCase, { width: width, height: 800 })
        verify(page)
        tryVerify(() => page.session.isOpen)
        compare(page.session.heroTag, "new-note-hero")
        return page
    }

    function test_layoutFollowsWidth() {
        const wide = makeEditor(1200)
        verify(findChild(wide, "previewPane").visible)
        verify(findChild(wide, "assistantPane").visible)
        verify(!findChild(wide, "assistantButton").visible)
        compare(findChild(wide, "assistantPane").width, 300)

        const narrow = makeEditor(950)
        verify(!findChild(narrow, "previewPane").visible)
        verify(!findChild(narrow, "assistantPane").visible)
        verify(findChild(narrow, "assistantButton").visible)
    }

    function test_shortcuts() {
        const wide = makeEditor(1200)
        const menu = findChild(wide, "aiMenu")
        keyClick(Qt.Key_Space, Qt.ControlModifier)
        wait(50)
        verify(!menu.visible)  // a wide window has the pane instead
        // Ctrl+P prints (no dialog without a QApplication); the preview is on Ctrl+Shift+P, as its button's tooltip says.
        keyClick(Qt.Key_P, Qt.ControlModifier)
        verify(!wide.session.isPreview)
        keyClick(Qt.Key_P, Qt.ControlModifier | Qt.ShiftModifier)
        verify(wide.session.isPreview)
        verify(findChild(wide, "inlinePreview").visible)
        keyClick(Qt.Key_P, Qt.ControlModifier | Qt.ShiftModifier)
        verify(!wide.session.isPreview)
        verify(findChild(wide, "previewButton").tip.indexOf("Ctrl+Shift+P") >= 0)
        wide.destroy()
        wait(0)

        const narrow = makeEditor(800)
        keyClick(Qt.Key_Space, Qt.ControlModifier)
        tryVerify(() => findChild(narrow, "aiMenu").visible)
    }

    // A new note has no history yet: no button, and Ctrl+H opens nothing.
    function test_newNoteHasNoHistory() {
        const page = makeEditor(1200)
        verify(!findChild(page, "historyButton").visible)
        verify(findChild(page, "previewButton").visible)
        keyClick(Qt.Key_H, Qt.ControlModifier)
        wait(50)
        verify(!findChild(page, "historySheet").visible)
    }

    function test_typingCountsAndPreview() {
        const page = makeEditor(1200)
        const content = findChild(page, "contentArea")
        content.forceActiveFocus()
        content.text = "  hello   world  "
        compare(page.session.content, "  hello   world  ")
        compare(findChild(page, "counts").text, "2 Words  |  13 Chars")
        const title = findChild(page, "titleField")
        title.text = "Plan"
        compare(page.session.previewText, "# Plan\n\n  hello   world  ")
    }

    // A 1 MB note: keys reach the text area at once, the session (counts) and the preview once typing
    // pauses, and the preview renders once for the burst, only while shown, and only the note's start.
    function test_largeNoteRendersPreviewAfterPause() {
        const page = makeEditor(1200)
        const content = findChild(page, "contentArea")
        const pane = findChild(page, "panePreviewText")
        const inline = findChild(page, "inlinePreviewText")
        content.forceActiveFocus()
        tryVerify(() => pane.renders > 0 && !pane.stale)
        let rendered = pane.renders
        for (const k of [Qt.Key_A, Qt.Key_B, Qt.Key_C])
            keyClick(k)
        compare(page.session.content, "abc")  // a small text reaches the session at every key
        compare(pane.renders, rendered)
        tryVerify(() => pane.renders === rendered + 1 && pane.text.indexOf("abc") >= 0)

        let big = ""
        const line = "Lorem ipsum dolor sit amet, **consectetur** adipiscing elit.\n"
        while (big.length < 1024 * 1024)
            big += line
        page.session.content = big
        tryVerify(() => pane.renders > rendered + 1 && !pane.stale)
        verify(pane.text.length < 64 * 1024)
        verify(pane.text.indexOf(S.previewShortened) > 0)
        const before = pane.renders
        compare(inline.renders, 0)  // hidden: never rendered

        content.forceActiveFocus()
        content.cursorPosition = 0
        for (const k of [Qt.Key_Q, Qt.Key_W, Qt.Key_E, Qt.Key_R, Qt.Key_T, Qt.Key_Y])
            keyClick(k)
        verify(content.text.startsWith("qwerty" + line))
        compare(pane.renders, before)
        tryVerify(() => page.session.content.startsWith("qwerty"), 3000)
        tryVerify(() => pane.renders === before + 1 && pane.text.indexOf("qwerty") >= 0, 3000)
        compare(inline.renders, 0)
        compare(findChild(page, "counts").text.split(" ")[0], String(page.session.wordCount))

        // Shown again, the inline preview renders what it missed.
        page.session.isPreview = true
        tryVerify(() => inline.renders === 1 && inline.text.indexOf("qwerty") >= 0)
    }

    // Keys still waiting for the pause are in the session before it closes.
    function test_largeNoteKeysKeptOnClose() {
        const page = makeEditor(800)
        const content = findChild(page, "contentArea")
        page.session.content = "x".repeat(300 * 1024)
        content.forceActiveFocus()
        content.cursorPosition = 0
        keyClick(Qt.Key_A)
        // (The session may have it already: the draft journal asks for the text when it writes.)
        keyClick(Qt.Key_Escape)
        verify(page.session.isClosed)
        verify(page.session.content.startsWith("ax"))
    }

    function test_escapeAsksToClose() {
        const page = makeEditor(1200)
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: page, signalName: "closed" })
        keyClick(Qt.Key_Escape)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], false)
        verify(page.session.isClosed)
    }

    // A right click on a misspelt word offers corrections (the system's en_US dictionary); elsewhere nothing.
    function test_spellingMenu() {
        const page = makeEditor(1200)
        const content = findChild(page, "contentArea")
        const spelling = findChild(page, "spelling")
        content.text = "hello wrold"
        tryVerify(() => spelling.highlighter.ready, 10000)
        const menu = spelling.menu
        const at = position => {
            const r = content.positionToRectangle(position)
            return { x: r.x + 2, y: r.y + r.height / 2 }
        }
        // On a word spelt right the text menu opens, not the spelling's.
        let p = at(2)
        mouseClick(content, p.x, p.y, Qt.RightButton)
        const textMenu = findChild(content, "contentTextMenu")
        tryVerify(() => textMenu.menu !== null && textMenu.menu.opened)
        verify(!menu.visible)
        textMenu.menu.close()
        tryVerify(() => !textMenu.menu || !textMenu.menu.visible)
        p = at(8)
        mouseClick(content, p.x, p.y, Qt.RightButton)
        tryVerify(() => menu.visible)
        verify(menu.count >= 3 && menu.count <= 7)
        compare(menu.itemAt(menu.count - 2).text, S.addToDictionary)
        // The language the note is checked in (too short to guess: the application's), a submenu to choose it.
        compare(spelling.highlighter.checkedLanguage, S.languageCode)
        compare(menu.itemAt(menu.count - 1).text, S.spellingLanguage + ": " + spelling.highlighter.languageName(S.languageCode))
        let world = null
        for (let i = 0; i < menu.count - 2; ++i)
            if (menu.itemAt(i).text === "world")
                world = menu.itemAt(i)
        verify(world)
        // Its entries: "Automatic" and each language with a dictionary; choosing one checks the note in it.
        const languages = menu.itemAt(menu.count - 1).subMenu
        compare(languages.count, 1 + spelling.highlighter.languages.length)
        compare(languages.itemAt(0).text, S.spellingLanguageAutomatic)
        let german = null
        for (let i = 1; i < languages.count; ++i)
            if (languages.itemAt(i).code === "de")
                german = languages.itemAt(i)
        verify(german)
        compare(german.text, "Deutsch")
        german.triggered()
        compare(spelling.highlighter.chosenLanguage, "de")
        compare(spelling.highlighter.checkedLanguage, "de")
        languages.itemAt(0).triggered()
        compare(spelling.highlighter.chosenLanguage, "")
        tryVerify(() => spelling.highlighter.ready, 10000)
        world.triggered()
        compare(content.text, "hello world")
        compare(page.session.content, "hello world")
    }

    // The content's right-click menu: the selection stays, Copy and Cut act on it.
    function test_contentTextMenu() {
        const page = makeEditor(1200)
        const content = findChild(page, "contentArea")
        content.forceActiveFocus()
        content.text = "one two three"
        content.select(4, 7)
        const handler = findChild(content, "contentTextMenu")
        mouseClick(content, 20, 10, Qt.RightButton)
        tryVerify(() => handler.menu !== null && handler.menu.opened)
        compare(content.selectedText, "two")
        verify(handler.menu.entries.copy.enabled)
        handler.menu.entries.cut.triggered()
        compare(content.text, "one  three")
        compare(page.session.content, "one  three")
    }

    // Dropped files: the images go to the upload of the image button, other files are left out.
    function test_droppedImages() {
        const page = makeEditor(1200)
        const urls = ["file:///tmp/a.PNG", "file:///tmp/notes.txt", "file:///tmp/b.jpeg", "file:///tmp/c.webp.zip"]
        compare(page.dropFiles(urls).map(String), ["file:///tmp/a.PNG", "file:///tmp/b.jpeg"])
        compare(page.dropFiles(["file:///tmp/notes.md"]).length, 0)
        verify(findChild(page, "imageDropArea").enabled)
    }

    Component { id: signalSpyComponent; SignalSpy {} }
}
