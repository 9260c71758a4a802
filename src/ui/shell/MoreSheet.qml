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

    // The sheet closes, then says what was chosen: a page (-1: the sync screen).
    function choosePage(page: int) {
        close()
        if (page >= 0)
            pageChosen(page)
        else
            syncRequested()
    }
    function chooseDeleteAccount() {
        close()
        deleteAccountRequested()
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
        SheetRow {
            objectName: "moreRow_archive"
            glyph: "archive"
            label: S.archive
            focus: true
            onTapped: sheet.choosePage(4)
        }
        SheetRow {
            objectName: "moreRow_trash"
            glyph: "delete"
            label: S.trash
            onTapped: sheet.choosePage(5)
        }
        SheetRow {
            objectName: "moreRow_settings"
            glyph: "settings"
            label: S.settings
            onTapped: sheet.choosePage(6)
        }
        SheetRow {
            objectName: "moreRow_sync"
            glyph: "sync"
            label: S.sync
            onTapped: sheet.choosePage(-1)
        }
        SheetRow {
            objectName: "moreRow_privacyAndLegal"
            glyph: "privacy_tip"
            label: S.privacyAndLegal
            tint: "#06B6D4"
            onTapped: sheet.choosePage(7)
        }
        Rectangle { Layout.fillWidth: true; Layout.margins: 8; implicitHeight: 1; color: Theme.divider }
        SheetRow {
            objectName: "moreRow_deleteAccount"
            glyph: "person_remove"
            label: S.deleteAccount
            tint: Theme.error
            onTapped: sheet.chooseDeleteAccount()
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
