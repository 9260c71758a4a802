import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed check box: accent fill with a white tick when ticked, a 1.5 px outline otherwise.
CheckBox {
    id: control
    font: Theme.bodyMedium
    spacing: 12
    padding: 6

    indicator: Rectangle {
        implicitWidth: 22
        implicitHeight: 22
        x: control.LayoutMirroring.enabled ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: Theme.checkBoxRadius
        color: control.checked ? Theme.primary : "transparent"
        border.width: control.checked ? 0 : 1.5
        border.color: control.visualFocus ? Theme.secondary : Theme.textMuted
        AppIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "tick"
            size: 18
            strokeWidth: 2.6
            color: "white"
        }
        Rectangle {
            visible: control.visualFocus
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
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
