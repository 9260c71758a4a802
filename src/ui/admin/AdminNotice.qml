import QtQuick
import QtQuick.Controls
import TavrixNotes

// The administration view's short notice at the bottom: white bold text on red (errors), green (done) or
// dark grey, for about four seconds.
Item {
    id: notice
    property int duration: 4000
    property string kind: "info"
    property string text
    readonly property bool shown: timer.running

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.margins: 20
    height: box.height
    z: 100

    function show(message: string, messageKind: string) {
        text = message
        kind = messageKind || "info"
        timer.restart()
    }

    Timer { id: timer; interval: notice.duration }

    Rectangle {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        height: label.implicitHeight + 28
        radius: 12
        color: notice.kind === "error" ? "#D32F2F" : notice.kind === "success" ? "#2E7D32" : "#2A2A35"
        opacity: timer.running ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Label {
            id: label
            objectName: "adminNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            x: 18
            width: parent.width - 36
            text: notice.text
            color: "white"
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
            horizontalAlignment: Text.AlignLeft
        }
    }
}
