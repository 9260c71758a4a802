import QtQuick
import QtQuick.Controls
import TavrixNotes

// A quick-prompt tile: its glyph over its name in its colour, on a tint of that colour.
AbstractButton {
    id: tile
    property string glyph
    property color tint
    property string label

    implicitWidth: 100
    implicitHeight: 96
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: 18
        color: Theme.tone(tile.tint, tile.down ? 0.24 : tile.hovered ? 0.18 : 0.12)
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.visualFocus ? Theme.secondary : Theme.tone(tile.tint, 0.3)
    }
    contentItem: Column {
        spacing: 8
        topPadding: 18
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: tile.glyph
            size: 28
            color: tile.tint
        }
        Text {
            width: tile.width - 8
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: tile.label
            color: tile.tint
            font: Theme.labelMedium
            // A name of several words wraps between them; a single word (or CJK text, which has no
            // spaces) stays on one line and shrinks to fit instead of breaking inside.
            readonly property bool spaced: tile.label.trim().indexOf(" ") > 0
            wrapMode: spaced ? Text.WordWrap : Text.NoWrap
            fontSizeMode: spaced ? Text.FixedSize : Text.HorizontalFit
            minimumPixelSize: 9
            maximumLineCount: 2
            elide: spaced ? Text.ElideRight : Text.ElideNone
        }
    }
}
