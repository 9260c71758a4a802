import QtQuick
import QtQuick.Controls
import TavrixNotes

// The app's logo, pulsing when animate is set; the note-with-pencil glyph when the artwork is missing.
Item {
    id: logo
    property real size: 100
    property bool onDark: false
    property bool animate: false
    // The artwork: light artwork on dark backgrounds (onDark or the dark theme), dark artwork otherwise.
    property url source: (onDark || Theme.dark) ? "qrc:/assets/logos/tavrix_notes_light.png"
                                                : "qrc:/assets/logos/tavrix_notes_dark.png"
    readonly property bool showsArtwork: art.status === Image.Ready

    implicitHeight: size
    implicitWidth: art.status === Image.Ready && art.implicitHeight > 0
                   ? size * art.implicitWidth / art.implicitHeight : size

    Image {
        id: art
        anchors.fill: parent
        source: logo.source
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: status === Image.Ready
    }

    AppIcon {
        objectName: "fallbackGlyph"
        anchors.centerIn: parent
        visible: art.status !== Image.Ready
        name: "noteEdit"
        size: logo.size * 0.72
        color: logo.onDark ? "white" : Theme.primary
    }

    SequentialAnimation on scale {
        running: logo.animate && logo.visible
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 1.05; duration: 1500; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.05; to: 1.0; duration: 1500; easing.type: Easing.InOutQuad }
    }
}
