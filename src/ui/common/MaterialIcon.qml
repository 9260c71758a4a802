import QtQuick
import TavrixNotes

// One glyph of the Material Icons font, named by its ligature ("push_pin", "delete").
Text {
    property string glyph
    property real size: 24

    text: glyph
    font.family: "Material Icons"
    font.pixelSize: size
    color: Theme.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
