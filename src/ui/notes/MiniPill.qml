import QtQuick
import TavrixNotes

// A capsule with only a label, on its colour at 10 %.
Rectangle {
    id: pill
    property string label
    property color tint: Theme.textMuted
    property real maximumWidth: 10000

    implicitWidth: Math.min(text.implicitWidth + 14, maximumWidth)
    implicitHeight: text.implicitHeight + 8
    radius: height / 2
    color: Theme.tone(pill.tint, 0.10)

    Text {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, pill.width - 14)
        text: pill.label
        color: pill.tint
        font.family: Theme.fontFamily
        font.pixelSize: 10
        font.weight: 800
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
