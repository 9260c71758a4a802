import QtQuick
import QtQuick.Controls
import TavrixNotes

// A linear progress bar in the secondary colour, running when indeterminate.
ProgressBar {
    id: control
    property color barColor: Theme.secondary
    property color trackColor: Theme.progressTrack
    property real thickness: 6

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: control.thickness
        radius: 8
        color: control.trackColor
    }
    contentItem: Item {
        implicitHeight: control.thickness
        clip: true
        Rectangle {
            id: bar
            height: parent.height
            radius: 8
            color: control.barColor
            width: control.indeterminate ? parent.width * 0.4 : parent.width * control.visualPosition
            NumberAnimation on x {
                running: control.indeterminate && control.visible
                from: -bar.width; to: control.availableWidth
                duration: 1400; loops: Animation.Infinite
                easing.type: Easing.InOutQuad
            }
        }
    }
}
