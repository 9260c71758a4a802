import QtQuick
import TavrixNotes

// A glyph whose opacity breathes: 0 to 1 over 2 s and back, for as long as it is shown.
MaterialIcon {
    id: icon
    property color tint: Theme.primary
    color: tint
    size: 14

    SequentialAnimation on opacity {
        running: icon.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 2000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 2000; easing.type: Easing.InOutQuad }
    }
}
