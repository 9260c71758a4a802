import QtQuick
import TavrixNotes

// A dashboard panel: icon tile, title, one-line subtitle, then the body.
Rectangle {
    id: panel
    property string title
    property string subtitle
    property string icon: "dashboard"
    default property alias body: bodyColumn.data

    radius: 18
    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 16
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: 38; height: 38; radius: 12
                color: Theme.tone(Theme.primary, 0.12)
                MaterialIcon { anchors.centerIn: parent; glyph: panel.icon; size: 20; color: Theme.primary }
            }
            Column {
                width: parent.width - 50
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: panel.title
                    font: Theme.titleMedium
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: panel.subtitle
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
        Column {
            id: bodyColumn
            width: parent.width
        }
    }
}
