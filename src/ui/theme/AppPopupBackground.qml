import QtQuick
import TavrixNotes

// The panel behind a menu, a drop-down list or a tooltip: an opaque fill with an opaque border and a soft
// shadow, all plain rectangles. The style's own panels are drawn through an elevation shader effect, which
// the software renderer leaves out, and the whole panel with it.
Item {
    id: panel
    property color color: Theme.surface
    property color borderColor: Theme.popupBorder
    property real radius: 12
    property bool shadow: true

    implicitWidth: 200
    implicitHeight: 48

    Rectangle {
        visible: panel.shadow
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -5
        anchors.leftMargin: -1
        anchors.rightMargin: -1
        radius: panel.radius + 1
        color: Theme.dialogShadow
    }
    Rectangle {
        objectName: "popupPanel"
        anchors.fill: parent
        radius: panel.radius
        color: panel.color
        border.width: 1
        border.color: panel.borderColor
    }
}
