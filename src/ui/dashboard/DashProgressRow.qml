import QtQuick
import TavrixNotes

// Label and value, then a rounded bar filled to the fraction.
Column {
    id: row
    property string label
    property real fraction
    property string value
    spacing: 6
    Item {
        width: parent.width
        height: Math.max(l.implicitHeight, v.implicitHeight)
        Text { id: l; text: row.label; font: Theme.bodySmall; color: Theme.text; width: parent.width - v.width - 8; elide: Text.ElideRight }
        Text { id: v; anchors.right: parent.right; text: row.value; font: Theme.labelMedium; color: Theme.primary }
    }
    Rectangle {
        width: parent.width
        height: 8
        radius: 4
        color: Theme.progressTrack
        Rectangle {
            height: parent.height
            radius: 4
            width: parent.width * Math.max(0, Math.min(1, row.fraction))
            color: Theme.primary
        }
    }
}
