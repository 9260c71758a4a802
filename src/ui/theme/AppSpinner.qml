import QtQuick
import QtQuick.Shapes
import TavrixNotes

// A small running arc, for buttons that wait.
Item {
    id: spinner
    property real size: 18
    property color color: Theme.textOnPrimary
    property real strokeWidth: 2.2
    property bool running: visible

    implicitWidth: size
    implicitHeight: size
    layer.enabled: visible
    layer.samples: 4

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.size / 2; centerY: spinner.size / 2
                radiusX: (spinner.size - spinner.strokeWidth) / 2; radiusY: radiusX
                startAngle: 0; sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
