import QtQuick
import QtQuick.Controls
import TavrixNotes

// One entry of an AppMenu: an optional glyph and the text in `tint`, 48 px high, a tint of the text colour
// under the pointer or the keyboard's highlight.
MenuItem {
    id: entry
    property string glyph
    property color tint: Theme.text
    // A line above the entry, between groups.
    property bool dividerAbove: false

    implicitHeight: 48
    leftPadding: 16
    rightPadding: 20
    // The highlight stays inside the panel's border.
    leftInset: 1
    rightInset: 1
    font: Theme.bodyMedium

    contentItem: Row {
        spacing: 12
        MaterialIcon {
            visible: entry.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            glyph: entry.glyph
            size: 20
            color: entry.enabled ? entry.tint : Theme.tone(entry.tint, 0.38)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            color: entry.enabled ? entry.tint : Theme.tone(entry.tint, 0.38)
            font: entry.font
        }
    }
    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 48
        color: entry.down ? Theme.tone(Theme.text, 0.12)
                          : entry.highlighted || entry.hovered ? Theme.tone(Theme.text, 0.06) : "transparent"
        Rectangle { visible: entry.dividerAbove; width: parent.width; height: 1; color: Theme.divider }
    }
}
