import QtQuick
import TavrixNotes

// A floating message at the bottom of its parent for a few seconds.
Rectangle {
    id: notice
    property int shownFor: 2500
    property alias text: label.text

    function show(message, tint) {
        label.text = message
        notice.color = tint
        visible = true
        hideTimer.restart()
    }

    objectName: "notice"
    visible: false
    z: 10
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: 16
    height: label.implicitHeight + 28
    radius: 10

    Text {
        id: label
        anchors.fill: parent
        anchors.margins: 14
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font: Theme.bodyMedium
        wrapMode: Text.Wrap
    }
    Timer { id: hideTimer; interval: notice.shownFor; onTriggered: notice.visible = false }
}
