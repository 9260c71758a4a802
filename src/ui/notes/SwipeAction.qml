import QtQuick
import TavrixNotes

// What a swipe reveals under a card: a tinted panel with a glyph and a label at one side.
Rectangle {
    id: action
    property int alignment: Qt.AlignLeft
    property color tint: Theme.primary
    property string glyph
    property string label

    radius: 16
    color: Theme.tone(action.tint, 0.14)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: action.alignment === Qt.AlignLeft ? parent.left : undefined
        anchors.right: action.alignment === Qt.AlignRight ? parent.right : undefined
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        spacing: 8
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: action.glyph
            color: action.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: action.label
            color: action.tint
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
        }
    }
}
