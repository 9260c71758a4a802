import QtQuick
import QtQuick.Layouts
import TavrixNotes

// One message of the conversation. A user message stands on the speaker's side (the right, the left in a
// right-to-left language) in the primary colour as plain text; an answer on the other side as Markdown
// with copy and save-as-note actions under it. The bubble is at most 500 wide.
Item {
    id: bubble
    required property int index
    required property string role
    required property string content
    property real listWidth: 600
    signal copyRequested(int index)
    signal saveRequested(int index)

    readonly property bool isUser: role === "user"
    readonly property bool rtl: S.rightToLeft
    // Which side the bubble stands on, drawn in absolute terms (the square corner goes with it).
    readonly property bool onRight: isUser !== rtl
    readonly property real maxBubble: Math.min(500, listWidth * 0.85)
    readonly property real padH: 16
    readonly property real padV: 12
    readonly property color cyan: Theme.dark ? "#22D3EE" : "#0891B2"

    width: listWidth
    implicitHeight: column.implicitHeight

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: false

    Column {
        id: column
        spacing: 6
        x: bubble.onRight ? bubble.width - width : 0
        width: Math.max(caption.implicitWidth, body.width)

        Row {
            id: caption
            spacing: 6
            anchors.right: bubble.onRight ? parent.right : undefined
            MaterialIcon {
                visible: !bubble.isUser
                glyph: "auto_awesome"
                size: 14
                color: bubble.cyan
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: bubble.isUser ? S.you : "TAVRIX AI"
                color: bubble.isUser ? Theme.primary : bubble.cyan
                font: Theme.labelSmall
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Item {
            id: body
            objectName: "bubble" + bubble.index
            anchors.right: bubble.onRight ? parent.right : undefined
            width: (bubble.isUser ? userText.width : answer.width) + 2 * bubble.padH
            height: (bubble.isUser ? userText.height : answer.height) + 2 * bubble.padV

            ChatBubbleShape {
                anchors.fill: parent
                squareRight: bubble.onRight
                fillColor: bubble.isUser ? Theme.tone(Theme.primary, 0.9)
                                         : (Theme.dark ? Qt.rgba(1, 1, 1, 0.04) : Theme.blend(Theme.primary, 0.04))
                strokeColor: bubble.isUser ? "transparent" : Theme.tone(bubble.cyan, 0.4)
                strokeWidth: bubble.isUser ? 0 : 1
            }
            Text {
                id: userText
                objectName: "userText"
                visible: bubble.isUser
                x: bubble.padH; y: bubble.padV
                width: bubble.isUser ? Math.min(implicitWidth, bubble.maxBubble - 2 * bubble.padH) : 0
                text: bubble.isUser ? bubble.content : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font: Theme.bodyMedium
            }
            ChatMarkdownView {
                id: answer
                objectName: "answerView"
                visible: !bubble.isUser
                x: bubble.padH; y: bubble.padV
                markdown: bubble.isUser ? "" : bubble.content
                maxWidth: bubble.maxBubble - 2 * bubble.padH
            }
        }

        Row {
            visible: !bubble.isUser
            anchors.right: parent.right
            spacing: 2
            BubbleAction {
                objectName: "copyAction" + bubble.index
                glyph: "content_copy"
                tip: S.copyAnswer
                onTap: bubble.copyRequested(bubble.index)
            }
            BubbleAction {
                objectName: "shareAction" + bubble.index
                glyph: "note_add"
                tip: S.saveAnswerAsNote
                onTap: bubble.saveRequested(bubble.index)
            }
        }
    }
}
