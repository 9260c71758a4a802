import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A heading over a card; the section's rows go into the card, one under the other.
ColumnLayout {
    id: section
    property string heading
    default property alias cardData: cardColumn.data
    Layout.fillWidth: true
    spacing: 8
    Label {
        Layout.fillWidth: true
        leftPadding: 8
        rightPadding: 8
        text: section.heading
        color: Theme.text
        opacity: 0.4
        font.family: Theme.fontFamily
        font.pixelSize: 10
        font.weight: 900
        // Spacing would break the joins of Arabic letters.
        font.letterSpacing: Theme.tracking(text, 2.5)
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.WordWrap
    }
    SettingsCard {
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight
        ColumnLayout {
            id: cardColumn
            width: parent.width
            spacing: 0
        }
    }
}
