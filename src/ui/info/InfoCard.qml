import QtQuick
import TavrixNotes

// The card of the network and legal pages: the surface container colour (stronger in the dark theme), a
// faint outline and, in the light theme, a faint shadow.
Item {
    id: card
    default property alias content: body.data
    property int padding: 16
    property real radius: 18
    implicitHeight: body.childrenRect.height + 2 * padding

    Rectangle {
        visible: !Theme.dark
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: card.radius
        color: Theme.tone(Theme.shadow, 0.06)
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: Theme.dark ? Theme.surfaceContainerHighest : Theme.surfaceContainer
        border.width: 1
        border.color: Theme.tone(Theme.outline, Theme.dark ? 0.5 : 0.6)
    }
    Item {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: childrenRect.height
    }
}
