import QtQuick
import TavrixNotes

// One note on the board: title (when there is one), three lines of content, the creation date and a bell
// for a reminder.
Rectangle {
    id: card
    property string title
    property string content
    property string dateText
    property bool reminder
    signal tapped()
    // The right button: the card's menu at a point of the card.
    signal menuRequested(real x, real y)

    implicitHeight: column.implicitHeight + 24
    Accessible.role: Accessible.ListItem
    Accessible.name: title.length > 0 ? title : S.untitled
    Accessible.description: content
    Accessible.onPressAction: tapped()
    radius: 14
    color: mouse.containsMouse ? Theme.surfaceContainerHigh : Theme.surfaceContainer
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: 12; y: 12
        width: card.width - 24
        spacing: 6
        Text {
            width: parent.width
            visible: card.title.length > 0
            text: card.title
            font: Theme.titleSmall
            color: Theme.text
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: card.content.length > 0
            text: card.content
            font: Theme.bodySmall
            color: Theme.textMuted
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Item {
            width: parent.width
            height: 18
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.dateText
                font: Theme.labelSmall
                color: Theme.textMuted
            }
            MaterialIcon {
                objectName: "reminderBell"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.reminder
                glyph: "notifications_active"
                size: 14
                color: "#FB923C"
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: point => card.menuRequested(point.position.x, point.position.y)
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: card.tapped() }
}
