import QtQuick
import QtQuick.Controls
import QtTest
import TavrixNotes

// The keyboard and mouse of a desktop: Escape closes every kind of popup and leaves the administration
// view, F1 shows the shortcuts, the text fields' right-click menu, the sign-in pages' language choice.
TestCase {
    id: testCase
    name: "DesktopKeys"
    when: windowShown
    visible: true
    width: 900
    height: 700

    readonly property color page: "#FF00FF"
    Rectangle { anchors.fill: parent; color: testCase.page }

    Component { id: contextMenuComponent; NoteContextMenu { } }
    Component { id: anchorComponent; Item { x: 120; y: 80; width: 300; height: 60 } }
    Component { id: comboComponent; AppComboBox { x: 400; y: 60; width: 190; model: [1, 5, 10] } }
    Component { id: optionsSheetComponent; NoteOptionsSheet { } }
    Component { id: languageSheetComponent; LanguageSheet { languages: [{ code: "en", nativeName: "English", flag: "" }] } }
    Component { id: confirmComponent; ConfirmDialog { title: "Delete?"; text: "Sure?"; confirmText: "Delete" } }
    Component { id: helpComponent; ShortcutsHelp { anchors.fill: parent } }
    Component { id: fieldComponent; AppTextField { x: 40; y: 200; width: 400; label: "Title" } }
    Component { id: loginComponent; LoginPage { width: 900; height: 700 } }
    Component { id: registerComponent; RegisterPage { width: 900; height: 700 } }
    Component { id: spyComponent; SignalSpy { } }
    Component {
        id: adminStackComponent
        StackView {
            anchors.fill: parent
            initialItem: Item { objectName: "loginStandIn" }
        }
    }
    Component { id: adminComponent; AdminPage { api: null } }

    function init() { S.languageCode = "en" }
    function cleanup() { S.languageCode = "en" }

    // Opens one kind of popup; gives back the popup.
    function openPopup(kind) {
        if (kind === "menu") {
            const menu = createTemporaryObject(contextMenuComponent, testCase)
            menu.openFor(7, [{ action: "edit", glyph: "edit", text: "Edit" }],
                         createTemporaryObject(anchorComponent, testCase), 20, 10)
            return menu
        }
        if (kind === "text menu") {
            const field = createTemporaryObject(fieldComponent, testCase)
            return field.openTextMenu(10, 10)
        }
        if (kind === "drop-down list") {
            const combo = createTemporaryObject(comboComponent, testCase)
            combo.forceActiveFocus()
            keyClick(Qt.Key_Space)
            return combo.popup
        }
        if (kind === "shortcuts sheet") {
            const help = createTemporaryObject(helpComponent, testCase)
            help.sheet.open()
            return help.sheet
        }
        const component = kind === "options sheet" ? optionsSheetComponent
                        : kind === "language sheet" ? languageSheetComponent : confirmComponent
        const popup = createTemporaryObject(component, testCase)
        popup.open()
        return popup
    }
    function test_escapeClosesEveryPopup_data() {
        return [{ tag: "menu" }, { tag: "text menu" }, { tag: "drop-down list" }, { tag: "options sheet" },
                { tag: "language sheet" }, { tag: "shortcuts sheet" }, { tag: "dialog" }]
    }
    function test_escapeClosesEveryPopup(data) {
        const popup = openPopup(data.tag)
        tryCompare(popup, "opened", true)
        keyClick(Qt.Key_Escape)
        // The text menu is destroyed once closed.
        tryVerify(() => popup === null || popup.visible !== true)
    }

    function test_escapeLeavesTheAdministrationView() {
        const stack = createTemporaryObject(adminStackComponent, testCase)
        const admin = stack.push(adminComponent, {}, StackView.Immediate)
        compare(stack.depth, 2)
        admin.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        tryCompare(stack, "depth", 1)
        compare(stack.currentItem.objectName, "loginStandIn")
    }

    function test_f1OpensTheShortcutsSheet() {
        Theme.dark = true
        const help = createTemporaryObject(helpComponent, testCase)
        verify(!help.sheet.visible)
        keyClick(Qt.Key_F1)
        tryCompare(help.sheet, "opened", true)
        tryCompare(help.sheet, "y", testCase.height - help.sheet.height)
        compare(findChild(help.sheet.contentItem, "shortcutsHeading").text, "Keyboard shortcuts")
        // Every shortcut of the screens, the moved preview key and printing among them.
        const keys = help.sheet.rows.map(row => row[0])
        for (const k of ["Ctrl+N", "Ctrl+F", "F5 / Ctrl+R", "Ctrl+S", "Ctrl+Space", "Ctrl+Shift+P", "Ctrl+P", "Enter",
                         "Esc", "F1 / Ctrl+?", "Ctrl+Q"])
            verify(keys.indexOf(k) >= 0, k)
        for (const row of help.sheet.rows)
            verify(row[1].length > 0, row[0])
        // The panel is drawn by the theme under the software renderer: opaque, not the page behind.
        waitForRendering(testCase)
        const heading = findChild(help.sheet.contentItem, "shortcutsHeading")
        const p = heading.mapToItem(null, heading.width - 4, heading.height / 2)
        const pixel = grabImage(testCase).pixel(Math.round(p.x), Math.round(p.y))
        verify(Math.abs(pixel.r - Theme.surface.r) < 0.02 && Math.abs(pixel.g - Theme.surface.g) < 0.02
               && Math.abs(pixel.b - Theme.surface.b) < 0.02, "" + pixel)
        keyClick(Qt.Key_Escape)
        tryCompare(help.sheet, "visible", false)
    }

    // A right-click opens the menu and keeps the selection; its entries act on the field.
    function test_textMenuActsOnTheField() {
        const field = createTemporaryObject(fieldComponent, testCase)
        field.text = "hello world"
        field.forceActiveFocus()
        field.select(6, 11)
        mouseClick(field, field.width - 60, field.height / 2, Qt.RightButton)
        tryVerify(() => field.textMenu.menu !== null && field.textMenu.menu.opened)
        let menu = field.textMenu.menu
        compare(field.selectedText, "world")
        verify(menu.entries.cut.enabled)
        verify(menu.entries.copy.enabled)
        verify(!menu.entries.redo.enabled)
        compare(menu.entries.selectAll.text, "Select All")
        compare(menu.entries.undo.text, "Undo")
        compare(menu.entries.cut.text, "Cut")
        menu.entries.cut.triggered()
        compare(field.text, "hello ")
        tryCompare(field.textMenu, "menu", null)

        menu = field.openTextMenu(10, 10)
        tryCompare(menu, "opened", true)
        verify(menu.entries.undo.enabled)
        verify(menu.entries.paste.enabled)
        menu.entries.paste.triggered()
        compare(field.text, "hello world")
        menu = field.openTextMenu(10, 10)
        tryCompare(menu, "opened", true)
        menu.entries.selectAll.triggered()
        compare(field.selectedText, "hello world")
        menu = field.openTextMenu(10, 10)
        tryCompare(menu, "opened", true)
        menu.entries.undo.triggered()
        compare(field.text, "hello ")
        tryCompare(field.textMenu, "menu", null)
        // A left click still places the cursor and opens no menu.
        field.selectAll()
        mouseClick(field, 60, field.height / 2)
        compare(field.selectedText, "")
        wait(50)
        compare(field.textMenu.menu, null)
    }

    function test_passwordIsNotCopied() {
        const field = createTemporaryObject(fieldComponent, testCase, { echoMode: TextInput.Password, text: "secret" })
        field.selectAll()
        const menu = field.openTextMenu(10, 10)
        tryCompare(menu, "opened", true)
        verify(!menu.entries.copy.enabled)
        verify(!menu.entries.cut.enabled)
        verify(menu.entries.selectAll.enabled)
    }

    // The sign-in pages' language button opens the language sheet; a row switches the language.
    function test_signInLanguageChoice_data() {
        return [{ tag: "login", component: loginComponent }, { tag: "register", component: registerComponent }]
    }
    function test_signInLanguageChoice(data) {
        const page = createTemporaryObject(data.component, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "languageChosen" })
        // As the root gate passes it on to the theme controller, which sets the application's language.
        page.languageChosen.connect(code => S.languageCode = code)
        const button = findChild(page, "languageChoice")
        verify(button.visible)
        compare(button.sheet.languages.length, 8)
        mouseClick(button)
        tryCompare(button.sheet, "opened", true)
        compare(button.sheet.currentIndex, 1)  // English
        const german = findChild(button.sheet.contentItem, "language_de")
        mouseClick(german)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "de")
        compare(S.languageCode, "de")
        tryCompare(button.sheet, "visible", false)
        compare(button.sheet.currentIndex, 2)
        // Escape closes the sheet and leaves the page where it is (the registration page's own Escape
        // goes back to the login page).
        const back = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "closeRequested" })
        mouseClick(button)
        tryCompare(button.sheet, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(button.sheet, "visible", false)
        compare(back.count, 0)
    }
}
