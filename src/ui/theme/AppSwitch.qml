import QtQuick
import QtQuick.Controls
import TavrixNotes

// A switch: on, a secondary thumb on a secondary track at 36 %; off, a white (light) or CBD5E1 (dark)
// thumb on a muted track.
Switch {
    id: control
    font: Theme.bodyMedium
    spacing: 12

    indicator: Rectangle {
        implicitWidth: 48
        implicitHeight: 28
        x: control.LayoutMirroring.enabled ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.switchTrackOn : Theme.switchTrackOff
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.secondary
        opacity: control.enabled ? 1 : 0.5
        Rectangle {
            width: 22
            height: 22
            radius: 11
            y: 3
            x: control.checked !== control.LayoutMirroring.enabled ? parent.width - width - 3 : 3
            color: control.checked ? Theme.secondary : Theme.switchThumbOff
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Label {
        text: control.text
        font: control.font
        color: Theme.text
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        leftPadding: control.LayoutMirroring.enabled ? 0 : control.indicator.width + control.spacing
        rightPadding: control.LayoutMirroring.enabled ? control.indicator.width + control.spacing : 0
    }
}
