import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// One figure of the statistics screen: glyph and value on top, the label under them, in its accent.
Item {
    id: card
    property string label
    property string value
    property string icon
    property color color: AdminColors.cyan

    implicitHeight: 112
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: AdminColors.tile
        border.width: 1
        border.color: AdminColors.faded(card.color, 0.2)
    }
    Rectangle {   // soft glow
        anchors.fill: parent
        anchors.margins: -5
        z: -1
        radius: 23
        color: "transparent"
        border.width: 5
        border.color: AdminColors.faded(card.color, 0.15)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            MaterialIcon { glyph: card.icon; size: 28; color: card.color }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "statValue"
                text: card.value
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.bold: true
            }
        }
        Label {
            objectName: "statLabel"
            Layout.fillWidth: true
            text: card.label
            color: AdminColors.inkFaint
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: 700
            font.letterSpacing: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}
