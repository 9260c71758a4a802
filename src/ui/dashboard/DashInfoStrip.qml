import QtQuick
import TavrixNotes

// Icon, label, and the value in heavy type at the end.
Rectangle {
    id: strip
    property string icon
    property string label
    property string value
    radius: 12
    color: Theme.surfaceContainer
    implicitHeight: 22 + Math.max(18, l.implicitHeight)
    MaterialIcon { id: i; anchors.left: parent.left; anchors.leftMargin: 11; anchors.verticalCenter: parent.verticalCenter; glyph: strip.icon; size: 18; color: Theme.primary }
    Text {
        id: l
        anchors.left: i.right; anchors.leftMargin: 10
        anchors.right: v.left; anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: strip.label; font: Theme.bodySmall; color: Theme.text; elide: Text.ElideRight
    }
    Text {
        id: v
        anchors.right: parent.right; anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        text: strip.value; font: Theme.labelLarge; color: Theme.text
    }
}
