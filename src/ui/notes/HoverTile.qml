import QtQuick
import TavrixNotes

// Grows a little while hovered (to 1.012 of its size) and shrinks while pressed (0.985); reports taps and
// long presses. The hover growth is a size change the tile applies to its frame (`hoverInset`, negative
// margins), not a scale: painted text laid out anew stays sharp, where a scaled texture blurs.
Item {
    id: tile
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    // Add to the margins of the tile's frame.
    property real hoverInset: hovered && !pressed ? -width * 0.006 : 0
    signal tapped()
    signal longPressed()

    scale: tile.pressed ? 0.985 : 1.0
    Behavior on scale { NumberAnimation { duration: 130 } }
    Behavior on hoverInset { NumberAnimation { duration: 130 } }

    HoverHandler { id: hover }
    TapHandler {
        id: tap
        onTapped: tile.tapped()
        onLongPressed: tile.longPressed()
    }
}
