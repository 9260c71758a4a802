import QtQuick
import TavrixNotes

// One summary figure: icon, caption badge, value and label over a tint of its colour.
Rectangle {
    id: card
    property string label
    property string value
    property string icon
    property color tint
    property string caption

    radius: 24
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.25)
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.18) }
        GradientStop { position: 1; color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.04) }
    }

    // The decorations stay inside the rounded corners (clipping is rectangular).
    Rectangle {
        width: 80; height: 80; radius: 40
        x: card.width - 80 - 4
        y: 4
        color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.10)
    }
    MaterialIcon {
        x: card.width - 72 - 8
        y: card.height - 72 - 8
        glyph: card.icon
        size: 72
        color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.06)
    }
    Item {
        anchors.fill: parent
        anchors.margins: 14
        Rectangle {
            width: 30; height: 30; radius: 10
            color: card.tint
            MaterialIcon { anchors.centerIn: parent; glyph: card.icon; size: 18; color: "#FFFFFF" }
        }
        DashCyberBadge {
            anchors.right: parent.right
            text: card.caption
            tint: card.tint
        }
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            Text {
                objectName: "metricValue"
                width: parent.width
                text: card.value
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Black
                font.letterSpacing: Theme.tracking(text, -1)
                color: Theme.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                text: S.upper(card.label, S.languageCode)
                font.family: Theme.fontFamily
                font.pixelSize: 9
                font.weight: Font.Bold
                font.letterSpacing: Theme.tracking(text, 1.2)
                color: Theme.text
                opacity: 0.7
                elide: Text.ElideRight
            }
        }
    }
}
