import QtQuick
import QtQuick.Controls
import TavrixNotes

// The task board: one column per category (and "General" for notes without one), the visible notes of the
// Notes page as cards. Scrolls sideways with the wheel (also Shift+wheel over cards) and the arrow keys.
Page {
    id: page
    property NotesController notesController
    signal openNote(var noteId)
    signal newNoteRequested()

    readonly property alias board: boardModel
    readonly property int columnWidth: 280
    readonly property int columnSpacing: 16

    background: Rectangle { color: Theme.dark ? "#07070B" : Theme.surface }
    // The board takes the arrow keys while it is shown.
    onVisibleChanged: if (visible) columns.forceActiveFocus()
    Component.onCompleted: if (visible) columns.forceActiveFocus()

    BoardModel { id: boardModel; controller: page.notesController }
    NoteActions { id: actions; controller: page.notesController }
    ReminderPicker { id: reminderPicker; controller: page.notesController }
    ReminderDialog { id: reminderDialog; picker: reminderPicker }
    AppMenu {
        id: cardMenu
        objectName: "boardCardMenu"
        property var noteId: 0
        AppMenuItem {
            objectName: "menu_reminder"
            text: S.reminderMenu
            glyph: "alarm"
            onTriggered: reminderDialog.openFor(cardMenu.noteId)
        }
    }

    function scrollBy(dx: real) {
        const max = Math.max(0, columns.contentWidth - columns.width + columns.leftMargin + columns.rightMargin)
        columns.contentX = Math.max(-columns.leftMargin, Math.min(max - columns.leftMargin, columns.contentX + dx))
    }

    header: Item {
        height: 64
        Text {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 20
            text: S.upper(S.taskBoard, S.languageCode)
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Black
            font.letterSpacing: Theme.tracking(text, 1.5)
            color: Theme.text
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AbstractButton {
                id: boardRefresh
                objectName: "boardRefresh"
                Accessible.name: S.refresh
                width: 40; height: 40
                onClicked: actions.refresh()
                AppToolTip { visible: boardRefresh.hovered; text: S.refresh }
                contentItem: MaterialIcon { glyph: "refresh"; color: Theme.text; opacity: actions.loading ? 0.4 : 1 }
            }
            AbstractButton {
                objectName: "boardAdd"
                Accessible.name: S.newNote
                width: 40; height: 40
                onClicked: page.newNoteRequested()
                contentItem: MaterialIcon { glyph: "add_box"; color: "#22D3EE" }
            }
        }
    }

    Text {
        objectName: "boardEmpty"
        anchors.centerIn: parent
        visible: boardModel.isEmpty
        text: S.noDataToDisplay
        font: Theme.bodyMedium
        color: Theme.textMuted
    }

    ListView {
        id: columns
        objectName: "boardColumns"
        anchors.fill: parent
        visible: !boardModel.isEmpty
        orientation: ListView.Horizontal
        spacing: page.columnSpacing
        leftMargin: 16; rightMargin: 16; topMargin: 16; bottomMargin: 16
        model: boardModel
        focus: true
        // Columns beyond the edge are built ahead, incrementally, so scrolling meets them ready.
        cacheBuffer: 2 * (page.columnWidth + page.columnSpacing)
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.HorizontalFlick
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        Keys.onLeftPressed: page.scrollBy(S.rightToLeft ? page.columnWidth + page.columnSpacing : -(page.columnWidth + page.columnSpacing))
        Keys.onRightPressed: page.scrollBy(S.rightToLeft ? -(page.columnWidth + page.columnSpacing) : page.columnWidth + page.columnSpacing)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home) { columns.positionViewAtBeginning(); event.accepted = true }
            else if (event.key === Qt.Key_End) { columns.positionViewAtEnd(); event.accepted = true }
        }

        // A wheel that the cards do not take (over heads, gaps, empty columns; sideways or with Shift
        // anywhere) moves the board.
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => {
                const d = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                page.scrollBy(-d)
            }
        }

        delegate: Rectangle {
            id: column
            required property int index
            required property string name
            required property color columnColor
            required property int count
            required property bool general
            required property BoardColumnModel cards
            width: page.columnWidth
            height: columns.height - columns.topMargin - columns.bottomMargin
            radius: 18
            color: Theme.dark ? "#0F0F16" : Theme.surfaceContainerLow
            border.width: 1
            border.color: Qt.rgba(columnColor.r, columnColor.g, columnColor.b, 0.22)

            Item {
                id: head
                width: parent.width
                height: 48
                Rectangle {
                    id: glow
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16; radius: 8
                    color: Qt.rgba(column.columnColor.r, column.columnColor.g, column.columnColor.b, 0.25)
                    Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 4; color: column.columnColor }
                }
                Text {
                    anchors.left: glow.right; anchors.leftMargin: 8
                    anchors.right: countBadge.left; anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: S.upper(column.name, S.languageCode)
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Black
                    font.letterSpacing: Theme.tracking(text, 1.2)
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Rectangle {
                    id: countBadge
                    anchors.right: parent.right; anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(24, countText.implicitWidth + 12); height: 22; radius: 11
                    color: Qt.rgba(column.columnColor.r, column.columnColor.g, column.columnColor.b, 0.16)
                    Text { id: countText; anchors.centerIn: parent; text: column.count; font: Theme.labelSmall; color: Theme.text }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: column.count === 0
                text: S.empty
                font: Theme.bodySmall
                color: Theme.textMuted
                opacity: 0.6
            }
            ListView {
                objectName: "boardCards"
                anchors.top: head.bottom
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 10
                anchors.topMargin: 0
                clip: true
                spacing: 10
                model: column.cards
                reuseItems: true
                cacheBuffer: 200
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                // One tab stop per column; the arrows move through its cards, Enter opens one.
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                Keys.onReturnPressed: if (currentItem) currentItem.tapped()
                Keys.onEnterPressed: if (currentItem) currentItem.tapped()
                delegate: BoardCard {
                    id: boardCard
                    required property var noteId
                    required title
                    required content
                    required dateText
                    required reminder
                    readonly property bool current: ListView.isCurrentItem && ListView.view.activeFocus
                    width: ListView.view ? ListView.view.width : 0
                    onTapped: page.openNote(noteId)
                    FocusRing { shown: boardCard.current; radius: 16 }
                    onMenuRequested: (x, y) => { cardMenu.noteId = noteId; cardMenu.popup(this, x, y) }
                }
            }
        }
    }
}
