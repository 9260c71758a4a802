import QtQuick
import TavrixNotes

// Dot, name, count in the colour, and a thin bar; 12 units below.
Column {
    id: row
    property string name
    property color tint
    property int count
    property real fraction
    spacing: 6
    bottomPadding: 12
    Item {
        width: parent.width
        height: n.implicitHeight
        Rectangle { id: dot; anchors.left: parent.left; width: 9; height: 9; radius: 4.5; color: row.tint; anchors.verticalCenter: parent.verticalCenter }
        Text {
            id: n
            anchors.left: dot.right; anchors.leftMargin: 8
            anchors.right: c.left; anchors.rightMargin: 8
            text: row.name; font: Theme.bodySmall; color: Theme.text; elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft  // beside the dot, also when mirrored
        }
        Text { id: c; anchors.right: parent.right; text: row.count; font: Theme.labelMedium; color: row.tint }
    }
    Rectangle {
        width: parent.width; height: 7; radius: 3.5
        color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.12)
        Rectangle {
            height: parent.height; radius: 3.5
            width: parent.width * Math.max(0, Math.min(1, row.fraction))
            color: row.tint
        }
    }
}
