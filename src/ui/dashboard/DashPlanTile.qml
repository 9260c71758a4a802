import QtQuick
import TavrixNotes

// A planning figure: its label in capitals and the count, on a faint tile of its colour.
Rectangle {
    id: tile
    property string label
    property int value
    property color tint
    height: tileColumn.implicitHeight + 24
    radius: 12
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.05)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.20)
    Column {
        id: tileColumn
        x: 12; y: 12
        width: parent.width - 24
        spacing: 4
        Text {
            width: parent.width
            text: S.upper(tile.label, S.languageCode)
            font.family: Theme.fontFamily
            font.pixelSize: 9
            font.weight: Font.Black
            font.letterSpacing: Theme.tracking(text, 1)
            color: tile.tint
            elide: Text.ElideRight
        }
        Text {
            text: tile.value
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Black
            color: Theme.text
        }
    }
}
