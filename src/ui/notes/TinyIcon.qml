import QtQuick
import TavrixNotes

// A 17 px glyph with 6 px of space before it, for the badges of a card's title row.
Item {
    id: tiny
    property string glyph
    property color color: Theme.text

    implicitWidth: 6 + 17
    implicitHeight: 17

    MaterialIcon {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        glyph: tiny.glyph
        size: 17
        color: tiny.color
    }
}
