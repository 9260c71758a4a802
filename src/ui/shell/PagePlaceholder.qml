import QtQuick
import QtQuick.Layouts
import TavrixNotes

// A page that is not built yet: its title only.
Item {
    id: placeholder
    property string title
    property string glyph: "construction"
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        MaterialIcon { Layout.alignment: Qt.AlignHCenter; glyph: placeholder.glyph; size: 48; color: Theme.tone(Theme.textMuted, 0.5) }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: placeholder.title
            color: Theme.text
            font: Theme.headlineSmall
        }
    }
}
