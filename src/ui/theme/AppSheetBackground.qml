import QtQuick
import TavrixNotes

// The panel of a bottom sheet: the opaque surface with rounded top corners and an opaque border along the
// top and the sides (the bottom edge sits on the window's edge).
Item {
    id: panel
    property real radius: Theme.sheetRadius
    property color color: Theme.surface
    property color borderColor: Theme.popupBorder

    Rectangle {
        id: edge
        anchors.fill: parent
        radius: panel.radius
        color: panel.borderColor
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: panel.radius; color: edge.color }
    }
    Rectangle {
        id: sheetPanel
        objectName: "sheetPanel"
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        radius: panel.radius - 1
        color: panel.color
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: panel.radius; color: sheetPanel.color }
    }
}
