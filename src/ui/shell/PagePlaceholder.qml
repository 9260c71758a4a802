import QtQuick
import QtQuick.Layouts
import TavrixNotes

// A page that is not built yet: its title only.
Item {
    property string title
    property string glyph: "construction"
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        MaterialIcon { Layout.alignment: Qt.AlignHCenter; glyph: parent.parent.glyph; size: 48; color: Theme.tone(Theme.textMuted, 0.5) }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: parent.parent.title
            color: Theme.text
            font: Theme.headlineSmall
        }
    }
}
