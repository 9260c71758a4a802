import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The keyboard shortcuts (F1 or Ctrl+?): a sheet rising from the bottom with one row per shortcut, its
// keys and what it does. Escape or a tap outside closes it.
Popup {
    id: sheet
    // [keys, text] for each shortcut of the screens (the Shortcut items in src/ui and the Enter filter).
    readonly property var rows: [
        ["Ctrl+N", S.newNote],
        ["Ctrl+F", S.shortcutSearch],
        ["F5 / Ctrl+R", S.refresh],
        ["Ctrl+S", S.shortcutSave],
        ["Ctrl+Space", S.shortcutAssistant],
        ["Ctrl+Shift+P", S.shortcutPreview],
        ["Ctrl+P", S.shortcutPrint],
        ["Enter", S.shortcutPressButton],
        ["Esc", S.shortcutClose],
        ["F1 / Ctrl+?", S.shortcutHelp],
        ["Ctrl+Q", S.shortcutQuit]
    ]

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 620) : 420
    height: parent ? Math.min(implicitHeight, parent.height - 24) : implicitHeight
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 10
    bottomPadding: 16

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 150 } }

    background: AppSheetBackground { radius: 20 }
    Overlay.modal: AppSheetScrim { }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: Theme.sheetHandle
        }
        Label {
            objectName: "shortcutsHeading"
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 8
            text: S.keyboardShortcuts
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: 900
            horizontalAlignment: Text.AlignLeft
        }
        Repeater {
            objectName: "shortcutRows"
            model: sheet.rows
            RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 5
                Layout.bottomMargin: 5
                spacing: 16
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData[0] + ": " + modelData[1]
                // Keys read left to right in every language.
                Rectangle {
                    Layout.preferredWidth: 150
                    implicitHeight: keysLabel.implicitHeight + 8
                    radius: 8
                    color: Theme.tone(Theme.text, 0.06)
                    border.width: 1
                    border.color: Theme.border
                    Label {
                        id: keysLabel
                        anchors.centerIn: parent
                        text: modelData[0]
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: 800
                        LayoutMirroring.enabled: false
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData[1]
                    color: Theme.text
                    font: Theme.bodyMedium
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
    }
}
