import QtQuick
import TavrixNotes

// Upper-case 8-unit heavy text on a tile of its colour.
Rectangle {
    id: badge
    property string text
    property color tint: Theme.primary
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 6
    radius: 6
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.10)
    border.width: 0.5
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.20)
    Text {
        id: label
        anchors.centerIn: parent
        text: S.upper(badge.text, S.languageCode)
        font.family: Theme.fontFamily
        font.pixelSize: 8
        font.weight: Font.Black
        color: badge.tint
    }
}
