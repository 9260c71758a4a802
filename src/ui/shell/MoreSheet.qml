import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The narrow layout's sheet for the pages without a bar entry, the Sync screen and account deletion.
Popup {
    id: sheet
    signal pageChosen(int index)
    signal syncRequested()
    signal deleteAccountRequested()

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    width: parent ? parent.width : 360
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 10
    bottomPadding: 16
    // A dark scrim in both themes (the style's own is a light grey in the dark theme).
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.45) }

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 150 } }

    background: AppSheetBackground { }

    function choose(action: var) {
        close()
        action()
    }

    contentItem: ColumnLayout {
        spacing: 0
        // A popup lives in the window's overlay, outside the mirrored content.
        LayoutMirroring.enabled: S.rightToLeft
        LayoutMirroring.childrenInherit: true
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 4
            radius: 2
            color: Theme.sheetHandle
        }
        Text {
            Layout.fillWidth: true
            Layout.margins: 20
            text: S.more
            color: Theme.text
            font: Theme.titleLarge
            horizontalAlignment: Text.AlignLeft
        }
        Repeater {
            id: rows
            model: [
                { key: "archive", glyph: "archive", tint: "", page: 4 },
                { key: "trash", glyph: "delete", tint: "", page: 5 },
                { key: "settings", glyph: "settings", tint: "", page: 6 },
                { key: "sync", glyph: "sync", tint: "", page: -1 },
                { key: "privacyAndLegal", glyph: "privacy_tip", tint: "cyan", page: 7 }
            ]
            SheetRow {
                objectName: "moreRow_" + modelData.key
                glyph: modelData.glyph
                label: S[modelData.key]
                tint: modelData.tint === "cyan" ? "#06B6D4" : Theme.text
                focus: index === 0
                onTapped: sheet.choose(() => modelData.page >= 0 ? sheet.pageChosen(modelData.page) : sheet.syncRequested())
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.margins: 8; implicitHeight: 1; color: Theme.divider }
        SheetRow {
            objectName: "moreRow_deleteAccount"
            glyph: "person_remove"
            label: S.deleteAccount
            tint: Theme.error
            onTapped: sheet.choose(() => sheet.deleteAccountRequested())
        }
    }

    component SheetRow: ItemDelegate {
        id: row
        property string glyph
        property string label
        property color tint: Theme.text
        signal tapped()
        Layout.fillWidth: true
        implicitHeight: 52
        leftPadding: 20
        rightPadding: 20
        contentItem: RowLayout {
            spacing: 16
            MaterialIcon { glyph: row.glyph; color: row.tint; size: 22 }
            Text {
                Layout.fillWidth: true
                text: row.label
                color: row.tint
                font: Theme.bodyLarge
                horizontalAlignment: Text.AlignLeft
            }
        }
        Keys.onReturnPressed: tapped()
        Keys.onEnterPressed: tapped()
        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()
        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus()
        onClicked: tapped()
    }
}
