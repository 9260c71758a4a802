import QtQuick
import TavrixNotes

// A capsule with a glyph and a label, both in `tint`, on the tint at 10 %.
Rectangle {
    id: chip
    property string glyph
    property string label
    property color tint: Theme.textMuted

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Theme.tone(chip.tint, 0.10)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: chip.glyph
            size: 13
            color: chip.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: chip.tint
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: 800
        }
    }
}
