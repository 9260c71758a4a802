import QtQuick
import TavrixNotes

// Icon tile, spaced upper-case text at half opacity, a divider to the end of the row.
Item {
    id: header
    property string text
    property string icon
    implicitHeight: 10 + row.height + 20
    Row {
        id: row
        y: 10
        width: parent.width
        spacing: 10
        Rectangle {
            id: tile
            width: 26; height: 26; radius: 8
            color: Theme.tone(Theme.primary, 0.12)
            MaterialIcon { anchors.centerIn: parent; glyph: header.icon; size: 14; color: Theme.primary }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: header.text
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.weight: Font.Black
            font.letterSpacing: Theme.tracking(text, 2.5)
            color: Theme.text
            opacity: 0.5
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - tile.width - label.width - 20)
            height: 1
            color: Theme.divider
        }
    }
}
