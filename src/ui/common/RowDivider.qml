import QtQuick
import QtQuick.Layouts
import TavrixNotes

// The hairline between two rows of a card.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: Theme.tone(Theme.outline, 0.1)
}
