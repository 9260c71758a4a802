import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A modal dialog: surface, radius 24, the border; title in title large weight 900, text in body medium
// muted. Escape closes it unless closePolicy says otherwise. Put the action buttons in `footer`.
Dialog {
    id: dialog
    property string text

    modal: true
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    padding: 24
    topPadding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 10
            anchors.bottomMargin: -10
            radius: Theme.dialogRadius
            color: Theme.dialogShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.dialogRadius
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
        }
    }
    header: Label {
        visible: dialog.title !== ""
        text: dialog.title
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.weight: 900
        padding: 24
        bottomPadding: 0
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
    // In a layout: a bare wrapping label as the content makes the dialog's height follow the width it
    // is given while that width is being given (a binding loop).
    contentItem: ColumnLayout {
        Label {
            Layout.fillWidth: true
            text: dialog.text
            color: Theme.textMuted
            font: Theme.bodyMedium
            lineHeight: Theme.bodyMediumLineHeight
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
}
