import QtQuick
import TavrixNotes

// A red circle that grows and fades once a second, with a white microphone glyph, while it is shown.
Item {
    id: pulse
    property real v: 0

    implicitWidth: 80
    implicitHeight: 80

    NumberAnimation on v {
        from: 0; to: 1
        duration: 1000
        loops: Animation.Infinite
        running: pulse.visible
    }
    Rectangle {
        anchors.centerIn: parent
        width: 60 + 20 * pulse.v
        height: width
        radius: width / 2
        color: Theme.tone(Theme.error, 0.5 - 0.5 * pulse.v)
    }
    MaterialIcon {
        anchors.centerIn: parent
        glyph: "mic"
        size: 30
        color: Theme.textOnError
    }
}
