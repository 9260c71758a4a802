import QtQuick
import TavrixNotes

// Scales itself a little while hovered (1.012) or pressed (0.985); reports taps and long presses.
Item {
    id: tile
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    signal tapped()
    signal longPressed()

    scale: tile.pressed ? 0.985 : tile.hovered ? 1.012 : 1.0
    Behavior on scale { NumberAnimation { duration: 130 } }

    HoverHandler { id: hover }
    TapHandler {
        id: tap
        onTapped: tile.tapped()
        onLongPressed: tile.longPressed()
    }
}
