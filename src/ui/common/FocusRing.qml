import QtQuick
import TavrixNotes

// The keyboard focus ring: an outline in the secondary colour just outside its parent, shown while `shown`
// (a control's visualFocus, an item's activeFocus gained from the keyboard).
Rectangle {
    property bool shown: false
    property real gap: 2
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -gap
    radius: 10
    color: "transparent"
    border.width: 2
    border.color: Theme.secondary
    visible: shown
    z: 100
}
