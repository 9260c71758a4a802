import QtQuick
import QtQuick.Controls
import TavrixNotes

// A floating message at the bottom of its parent: show(text, kind) with kind "info" (default), "success"
// (green, check glyph) or "error" (the theme's error colour). It hides itself after `duration` ms.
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

    function show(message: string, messageKind: var) {
        text = message
        kind = messageKind || "info"
        timer.restart()
    }
    function hide() { timer.stop() }

    Timer { id: timer; interval: notice.duration }

    Rectangle {
        id: box
        objectName: "noticeBox"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        height: row.implicitHeight + 28
        radius: Theme.snackbarRadius
        color: notice.kind === "success" ? Theme.success : notice.kind === "error" ? Theme.error : Theme.snackbar
        opacity: timer.running ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 18
            width: parent.width - 36
            spacing: 12
            AppIcon {
                visible: notice.kind !== "info"
                anchors.verticalCenter: parent.verticalCenter
                name: notice.kind === "success" ? "check" : "error"
                color: "white"
                size: 22
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (notice.kind !== "info" ? 34 : 0)
                text: notice.text
                color: "white"
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: 700
            }
        }
    }
}
