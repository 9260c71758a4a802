import QtQuick
import QtQuick.Layouts
import TavrixNotes

// A small, heavy, letter-spaced section caption of the sidebar.
Text {
    property color tint: Theme.primary
    Layout.fillWidth: true
    Layout.topMargin: 18
    Layout.bottomMargin: 6
    Layout.leftMargin: 14
    color: tint
    font.family: Theme.fontFamily
    font.pixelSize: 11
    font.weight: 900
    font.letterSpacing: Theme.tracking(text, 2)
    horizontalAlignment: Text.AlignLeft
}
