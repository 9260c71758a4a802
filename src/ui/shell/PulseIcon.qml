import QtQuick
import TavrixNotes

// A glyph whose opacity breathes, 0 to 1 over 2 s and back, while `pulsing`; at rest it is fully shown and
// costs nothing.
MaterialIcon {
    id: icon
    property color tint: Theme.primary
    property bool pulsing: true
    color: tint
    size: 14

    SequentialAnimation on opacity {
        id: breath
        running: icon.pulsing && icon.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 2000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 2000; easing.type: Easing.InOutQuad }
        onRunningChanged: if (!running) icon.opacity = 1
    }
}
