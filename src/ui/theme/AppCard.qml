import QtQuick
import TavrixNotes

// A card: surface, radius 18, the border and a soft shadow (deeper in the dark theme).
Item {
    id: card
    default property alias content: body.data
    property int padding: 16
    property color color: Theme.surface

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: Theme.cardElevation
        anchors.bottomMargin: -Theme.cardElevation
        radius: Theme.cardRadius
        color: Theme.cardShadow
        opacity: 0.9
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: card.color
        border.width: 1
        border.color: Theme.border
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
