import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed radio button: an accent dot in an accent ring when chosen, a 1.5 px outline otherwise, the
// text in the theme's text colour (the style's own follows no app theme).
RadioButton {
    id: control
    font: Theme.bodyMedium
    spacing: 12
    padding: 6

    indicator: Rectangle {
        implicitWidth: 22
        implicitHeight: 22
        x: control.LayoutMirroring.enabled ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: width / 2
        color: "transparent"
        border.width: control.checked ? 2 : 1.5
        border.color: control.visualFocus ? Theme.secondary : control.checked ? Theme.primary : Theme.textMuted
        Rectangle {
            anchors.centerIn: parent
            visible: control.checked
            width: 10
            height: 10
            radius: 5
            color: Theme.primary
        }
        Rectangle {
            visible: control.visualFocus
            anchors.fill: parent
            anchors.margins: -4
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.tone(Theme.secondary, 0.6)
        }
    }

    contentItem: Label {
        text: control.text
        font: control.font
        color: Theme.text
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.LayoutMirroring.enabled ? 0 : control.indicator.width + control.spacing
        rightPadding: control.LayoutMirroring.enabled ? control.indicator.width + control.spacing : 0
    }
}
