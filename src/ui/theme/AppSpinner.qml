import QtQuick
import TavrixNotes

// A small running arc, for buttons that wait: a picture of the arc (SVG) that turns. No Shape: the software
// renderer can update a Shape's paint node after it was freed.
Item {
    id: spinner
    property real size: 18
    property color color: Theme.textOnPrimary
    property real strokeWidth: 2.2
    property bool running: visible

    implicitWidth: size
    implicitHeight: size

    // Three quarters of a circle from three o'clock, clockwise, with round ends.
    readonly property string svg: {
        const s = size, c = s / 2, r = (s - strokeWidth) / 2
        const rgb = Math.round(color.r * 255) + "," + Math.round(color.g * 255) + "," + Math.round(color.b * 255)
        return "<svg xmlns='http://www.w3.org/2000/svg' width='" + s + "' height='" + s + "' viewBox='0 0 " + s + " " + s + "'>"
            + "<path d='M" + (c + r) + " " + c + "A" + r + " " + r + " 0 1 1 " + c + " " + (c - r) + "' fill='none'"
            + " stroke='rgb(" + rgb + ")' stroke-opacity='" + color.a + "' stroke-width='" + strokeWidth + "'"
            + " stroke-linecap='round'/></svg>"
    }

    Image {
        objectName: "spinnerArc"
        // Its own size wherever a layout stretches the item.
        width: spinner.size
        height: spinner.size
        anchors.centerIn: parent
        sourceSize.width: Math.ceil(spinner.size)
        sourceSize.height: Math.ceil(spinner.size)
        smooth: true
        source: spinner.size > 0 ? "data:image/svg+xml;utf8," + encodeURIComponent(spinner.svg) : ""
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
