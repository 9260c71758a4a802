import QtQuick
import TavrixNotes

// A dense row for a note: avatar (built-in category icon, or a note icon), title, a date line, chevron.
// As a reminder row: an alarm icon instead of the avatar.
Rectangle {
    id: line
    property string title
    property string dateText
    property string icon
    property color tint
    property bool builtIn: false
    property bool reminder: false
    signal tapped()

    implicitHeight: 52
    radius: 10
    color: mouse.containsMouse ? Theme.tone(Theme.primary, 0.06) : "transparent"

    Rectangle {
        id: avatar
        anchors.left: parent.left; anchors.leftMargin: 4
        width: 32; height: 32; radius: 16
        anchors.verticalCenter: parent.verticalCenter
        color: line.reminder ? "transparent" : line.builtIn ? Qt.rgba(line.tint.r, line.tint.g, line.tint.b, 0.14)
                                                            : Theme.tone(Theme.primary, 0.14)
        MaterialIcon {
            anchors.centerIn: parent
            size: line.reminder ? 22 : 18
            glyph: line.reminder ? "alarm" : line.builtIn ? line.icon : "description"
            color: line.reminder ? Theme.tertiary : line.builtIn ? line.tint : Theme.primary
        }
    }
    Column {
        anchors.left: avatar.right; anchors.leftMargin: 12
        anchors.right: chevron.left; anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text { width: parent.width; text: line.title; font: Theme.titleSmall; color: Theme.text; elide: Text.ElideRight; maximumLineCount: 1 }
        Text { width: parent.width; text: line.dateText; font: Theme.bodySmall; color: Theme.textMuted; elide: Text.ElideRight }
    }
    MaterialIcon {
        id: chevron
        anchors.right: parent.right; anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: "chevron_right"; size: 20; color: Theme.textMuted
        rotation: S.rightToLeft ? 180 : 0
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: line.tapped() }
}
