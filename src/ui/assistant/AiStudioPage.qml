import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The assistant studio: a chat with the server's assistant by text or voice. The conversation lives in
// the page's ChatSession only; quick-prompt tiles fill the input, answers are Markdown bubbles that can be
// copied or saved as a note.
Page {
    id: page
    property ApiService api
    property NotesController notesController
    readonly property alias session: chat

    readonly property color cyan: Theme.dark ? "#22D3EE" : "#0891B2"
    readonly property color red: "#EF4444"

    background: Rectangle { color: Theme.dark ? "#07070B" : Theme.surface }

    ChatSession {
        id: chat
        objectName: "chatSession"
        api: page.api
        notesController: page.notesController
        onNotice: (text, duration) => {
            notice.duration = duration
            notice.show(text)
        }
    }
    // The welcome message comes after the first frame.
    // A Timer: Qt 6.4's QML compiler compiles no Qt.callLater.
    Timer { interval: 0; running: true; onTriggered: chat.start() }
    Component.onDestruction: chat.close()

    header: Item {
        height: 64
        Text {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 20
            text: S.aiLabTitle
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Black
            font.letterSpacing: 1.5
            color: Theme.text
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AbstractButton {
                id: clearChat
                objectName: "clearChat"
                width: 40; height: 40
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                Accessible.name: S.clearChat
                onClicked: chat.clearChat()
                AppToolTip { visible: clearChat.hovered; text: S.clearChat }
                contentItem: MaterialIcon { glyph: "cleaning_services"; color: page.red; size: 22 }
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: badge.implicitWidth + 16
                height: 22
                radius: 6
                color: Theme.tone(page.cyan, 0.12)
                border.color: Theme.tone(page.cyan, 0.5)
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: "NEURAL v4.2"
                    color: page.cyan
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Black
                    font.letterSpacing: 1
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            objectName: "quickPrompts"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            orientation: ListView.Horizontal
            leftMargin: 16
            rightMargin: 16
            topMargin: 12
            spacing: 12
            boundsBehavior: Flickable.StopAtBounds
            model: RowsModel {
                roles: ["key", "glyph", "tint", "label", "prompt"]
                rows: [
                    { key: "summarize", glyph: "summarize", tint: Theme.orange, label: S.summarize, prompt: S.summarizePrompt },
                    { key: "analyze", glyph: "psychology", tint: Theme.purple, label: S.analyze, prompt: S.analyzePrompt },
                    { key: "professional", glyph: "work", tint: "#3B82F6", label: S.professional, prompt: S.professionalPrompt },
                    { key: "generateIdeas", glyph: "lightbulb", tint: "#22C55E", label: S.generateIdeas, prompt: S.generateIdeasPrompt }
                ]
            }
            delegate: QuickPromptTile {
                required property string key
                required glyph
                required tint
                required label
                required property string prompt
                objectName: "prompt_" + key
                onClicked: {
                    chat.usePrompt(prompt)
                    input.forceActiveFocus()
                    input.cursorPosition = input.length
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }

        ListView {
            id: messages
            objectName: "chatMessages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: chat.messages
            spacing: 20
            topMargin: 16
            bottomMargin: 16
            leftMargin: 16
            rightMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }
            delegate: ChatBubble {
                listWidth: messages.width - messages.leftMargin - messages.rightMargin
                onCopyRequested: index => chat.copyMessage(index)
                onSaveRequested: index => chat.saveAsNote(index)
            }
        }

        AppProgressBar {
            objectName: "chatProgress"
            Layout.fillWidth: true
            visible: chat.isLoading
            indeterminate: true
            thickness: 3
            barColor: page.cyan
            trackColor: "transparent"
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 76
            color: Theme.dark ? "#0D0D14" : Theme.surface

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                AbstractButton {
                    id: micButton
                    objectName: "micButton"
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    hoverEnabled: true
                    Accessible.name: chat.isRecording ? S.stop : S.catVoice
                    onClicked: chat.toggleVoiceInput()
                    contentItem: MaterialIcon {
                        glyph: chat.isRecording ? "stop_circle" : "mic"
                        color: chat.isRecording ? page.red : Theme.primary
                        size: 26
                    }
                    background: Rectangle {
                        radius: width / 2
                        color: micButton.hovered ? Theme.tone(Theme.text, 0.06) : "transparent"
                    }
                }

                TextField {
                    id: input
                    objectName: "chatInput"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    text: chat.input
                    onTextEdited: chat.input = text
                    onAccepted: chat.sendMessage()
                    placeholderText: chat.isRecording ? S.aiListening : S.aiAskSomething
                    placeholderTextColor: Theme.hint
                    color: Theme.text
                    font: Theme.bodyMedium
                    leftPadding: 18
                    rightPadding: 18
                    verticalAlignment: TextInput.AlignVCenter
                    selectionColor: Theme.tone(Theme.secondary, 0.35)
                    selectedTextColor: Theme.text
                    background: Rectangle {
                        radius: 24
                        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.06) : Theme.fieldFill
                    }
                }

                AbstractButton {
                    id: sendButton
                    objectName: "sendButton"
                    Accessible.name: S.sendMessage
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    onClicked: chat.sendMessage()
                    contentItem: MaterialIcon {
                        glyph: "send"
                        color: "white"
                        size: 22
                    }
                    background: Rectangle {
                        radius: width / 2
                        color: sendButton.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
                    }
                }
            }
        }
    }

    AppNotice {
        id: notice
        objectName: "chatNotice"
        anchors.bottomMargin: 96
    }
}
