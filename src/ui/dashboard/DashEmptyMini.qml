import QtQuick
import TavrixNotes

// The placeholder row of an empty panel.
Item {
    id: empty
    property string icon: "inbox"
    property string text
    implicitHeight: row.height + 36
    Row {
        id: row
        y: 18
        spacing: 10
        MaterialIcon { glyph: empty.icon; size: 20; color: Theme.textMuted; opacity: 0.55; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: empty.text
            font: Theme.bodySmall
            color: Theme.textMuted
            width: empty.width - 30
            wrapMode: Text.Wrap
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
