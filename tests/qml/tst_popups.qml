import QtQuick
import QtTest
import TavrixNotes

// Menus, drop-down lists, tooltips and sheets drawn by the software renderer (this test runs under it): the
// window is grabbed and the pixels behind the entries are the panel's own colour, not the page's; a sheet
// dims the whole window; a round picture leaves its corners to what is behind it.
TestCase {
    id: testCase
    name: "Popups"
    when: windowShown
    visible: true
    width: 900
    height: 700

    // The page behind every popup: a colour no panel has.
    readonly property color page: "#FF00FF"
    Rectangle {
        anchors.fill: parent
        color: testCase.page
        MouseArea { id: pageArea; anchors.fill: parent; property int clicks: 0; onClicked: clicks++ }
    }

    Component {
        id: menuComponent
        NoteContextMenu { }
    }
    Component {
        id: anchorComponent
        Item { x: 120; y: 80; width: 300; height: 60 }
    }
    Component {
        id: comboComponent
        AppComboBox {
            x: 400
            y: 60
            width: 190
            model: [1, 5, 10, 15, 30, 60]
            currentIndex: 1
            entryText: minutes => minutes === 60 ? "1 hour" : "Every " + minutes + " minutes"
        }
    }
    Component {
        id: tipComponent
        Item {
            property alias tip: tip
            x: 300; y: 300; width: 40; height: 40
            AppToolTip { id: tip; delay: 0; text: "Refresh" }
        }
    }
    Component {
        id: sheetComponent
        NoteOptionsSheet { }
    }
    Component {
        id: avatarComponent
        AppAvatar {
            x: 40; y: 500; width: 40; height: 40
            Rectangle { anchors.fill: parent; radius: 20; color: "blue" }
        }
    }
    Component {
        id: userCardComponent
        UserCard { x: 200; y: 500; width: 300; username: "zeynep"; userNumber: "TN-1" }
    }

    Component {
        id: portingComponent
        PortingDialog { model: PortingModel { } }
    }

    readonly property url redPicture: Qt.resolvedUrl("data/avatar_red.png")

    function init() { S.languageCode = "en" }
    function cleanup() { Theme.dark = true }

    // The colour at a scene point of the window as drawn.
    function colorAt(x, y) {
        return grabImage(testCase).pixel(Math.round(x), Math.round(y))
    }
    function near(actual, expected, tolerance) {
        const t = (tolerance === undefined ? 2 : tolerance) / 255
        return Math.abs(actual.r - expected.r) <= t && Math.abs(actual.g - expected.g) <= t
            && Math.abs(actual.b - expected.b) <= t
    }
    function expectColor(x, y, expected, what, tolerance) {
        const actual = colorAt(x, y)
        verify(near(actual, expected, tolerance), what + " at " + Math.round(x) + "," + Math.round(y) + ": "
               + actual + ", expected " + expected)
    }
    // The point `dx` in from an item's end edge, at its middle, in the window.
    function endPoint(item, dx) { return item.mapToItem(null, item.width - dx, item.height / 2) }

    function test_menuDrawsItsPanelBehindTheEntries_data() {
        return [{ tag: "dark", dark: true }, { tag: "light", dark: false }]
    }
    function test_menuDrawsItsPanelBehindTheEntries(data) {
        Theme.dark = data.dark
        const anchor = createTemporaryObject(anchorComponent, testCase)
        const menu = createTemporaryObject(menuComponent, testCase)
        const rows = [
            { action: "edit", glyph: "edit", text: "Edit" },
            { action: "favorite", glyph: "star_border", text: "Remove from Favorites" },
            { action: "archive", glyph: "archive", text: "Archive" },
            { action: "trash", glyph: "delete", text: "Move to trash", danger: true, dividerBefore: true },
        ]
        menu.openFor(7, rows, anchor, 20, 10)
        tryCompare(menu, "opened", true)
        tryCompare(menu, "opacity", 1)
        tryCompare(menu, "scale", 1)
        compare(menu.count, 4)
        waitForRendering(testCase)
        for (let i = 0; i < menu.count; ++i) {
            const p = endPoint(menu.itemAt(i), 8)
            expectColor(p.x, p.y, Theme.surface, "behind entry " + i)
        }
        // The whole text of the longest entry fits inside the panel.
        const longest = menu.itemAt(1)
        verify(menu.width >= longest.implicitWidth, menu.width + " < " + longest.implicitWidth)
        // Its border, at the middle of the start edge.
        const edge = menu.background.mapToItem(null, 0, menu.background.height / 2)
        expectColor(edge.x, edge.y, Theme.popupBorder, "the border", 6)
    }

    function test_comboListDrawsItsPanel_data() {
        return [{ tag: "dark", dark: true }, { tag: "light", dark: false }]
    }
    function test_comboListDrawsItsPanel(data) {
        Theme.dark = data.dark
        const box = createTemporaryObject(comboComponent, testCase)
        compare(box.displayText, "5")
        box.popup.open()
        tryCompare(box.popup, "opened", true)
        tryCompare(box.popup, "opacity", 1)
        const list = box.popup.contentItem
        tryCompare(list, "count", 6)
        waitForRendering(testCase)
        for (let i = 0; i < list.count; ++i) {
            const entry = list.itemAtIndex(i)
            verify(entry, "entry " + i)
            compare(entry.text, i === 5 ? "1 hour" : "Every " + box.model[i] + " minutes")
            if (i === box.highlightedIndex)
                continue
            const p = endPoint(entry, 8)
            expectColor(p.x, p.y, Theme.surface, "behind entry " + i)
        }
        const edge = box.popup.background.mapToItem(null, 0, box.popup.background.height / 2)
        expectColor(edge.x, edge.y, Theme.popupBorder, "the border", 6)
    }

    function test_tooltipIsOpaque() {
        const holder = createTemporaryObject(tipComponent, testCase)
        holder.tip.visible = true
        tryCompare(holder.tip, "opacity", 1)
        waitForRendering(testCase)
        const bg = holder.tip.background
        const p = bg.mapToItem(null, 4, bg.height / 2)
        expectColor(p.x, p.y, Theme.snackbar, "the tooltip's panel")
    }

    // Trash, archive and favourites open the sheet over a page narrower than the window on a wide one.
    function test_sheetDimsTheWholeWindow_data() {
        return [{ tag: "dark", dark: true, dim: 0.6 }, { tag: "light", dark: false, dim: 0.45 }]
    }
    function test_sheetDimsTheWholeWindow(data) {
        Theme.dark = data.dark
        const host = createTemporaryObject(anchorComponent, testCase, { x: 300, y: 0, width: 600, height: 700 })
        const sheet = createTemporaryObject(sheetComponent, testCase, { host: host })
        sheet.open()
        tryCompare(sheet, "position", 1)
        waitForRendering(testCase)
        verify(sheet.width < testCase.width)
        const dimmed = Qt.rgba(testCase.page.r * (1 - data.dim), 0, testCase.page.b * (1 - data.dim), 1)
        // Beside the sheet's band, at the top corners of the window.
        expectColor(5, 5, dimmed, "top start corner", 3)
        expectColor(testCase.width - 5, 5, dimmed, "top end corner", 3)
        const entry = endPoint(findChild(sheet.contentItem, "optionArchive"), 12)
        expectColor(entry.x, entry.y, Theme.surface, "the sheet's panel")
        // A click beside the band closes the sheet and does not reach the page.
        pageArea.clicks = 0
        mouseClick(testCase, 5, 5)
        tryCompare(sheet, "visible", false)
        compare(pageArea.clicks, 0)
    }

    function test_roundPictureLeavesItsCorners() {
        const avatar = createTemporaryObject(avatarComponent, testCase, { source: testCase.redPicture })
        tryCompare(avatar, "ready", true)
        waitForRendering(testCase)
        const red = Qt.rgba(0xE5 / 255, 0x1C / 255, 0x23 / 255, 1)
        const at = (x, y) => avatar.mapToItem(null, x, y)
        let p = at(20, 20)
        expectColor(p.x, p.y, red, "the middle")
        p = at(20, 2)
        expectColor(p.x, p.y, red, "the top middle")
        p = at(1, 1)
        expectColor(p.x, p.y, testCase.page, "the corner")
        p = at(38, 38)
        expectColor(p.x, p.y, testCase.page, "the opposite corner")
        // A rounded tile keeps the corners that its radius leaves.
        avatar.radius = 10
        waitForRendering(testCase)
        p = at(6, 20)
        expectColor(p.x, p.y, red, "the tile's side")
        p = at(1, 1)
        expectColor(p.x, p.y, testCase.page, "the tile's corner")
        // No picture: the fallback.
        avatar.source = ""
        tryCompare(avatar, "ready", false)
        waitForRendering(testCase)
        p = at(20, 20)
        expectColor(p.x, p.y, Qt.rgba(0, 0, 1, 1), "the fallback")
    }

    function test_userCardAvatarIsRound() {
        const card = createTemporaryObject(userCardComponent, testCase, { profileImageUrl: testCase.redPicture })
        const avatar = card.children[0]
        compare(avatar.width, 36)
        const red = Qt.rgba(0xE5 / 255, 0x1C / 255, 0x23 / 255, 1)
        const middle = avatar.mapToItem(null, avatar.width / 2, avatar.height / 2)
        tryVerify(() => near(colorAt(middle.x, middle.y), red), 5000, "the picture shows")
        const corner = avatar.mapToItem(null, 1, 1)
        expectColor(corner.x, corner.y, testCase.page, "the corner")
    }

    // The export's format choice is in the theme's colours (the style's own text was dark on the dark
    // panel), and a choice sets the format.
    function test_exportFormatsInTheTheme_data() {
        return [{ tag: "dark", dark: true }, { tag: "light", dark: false }]
    }
    function test_exportFormatsInTheTheme(data) {
        Theme.dark = data.dark
        const dialog = createTemporaryObject(portingComponent, testCase)
        dialog.openFor(false)
        tryCompare(dialog, "opened", true)
        for (const name of ["Markdown", "HTML", "PDF"]) {
            const option = findChild(dialog.contentItem, "format_" + name)
            verify(option, name)
            verify(near(option.contentItem.color, Theme.text), name + ": " + option.contentItem.color)
        }
        const html = findChild(dialog.contentItem, "format_HTML")
        mouseClick(html)
        compare(dialog.format, PortingModel.Html)
        verify(html.checked && !findChild(dialog.contentItem, "format_Markdown").checked)
    }
}
