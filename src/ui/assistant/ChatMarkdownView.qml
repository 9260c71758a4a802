import QtQuick
import TavrixNotes

// An assistant answer: the Markdown text through the editor preview's MarkdownView (not selectable here),
// inline code in cyan monospace on a dark translucent ground, fenced code blocks on dark rounded panels.
Column {
    id: view
    property string markdown
    // The widest the text may be; the view is as wide as its widest part, up to this.
    property real maxWidth: 400
    property color textColor: Theme.text

    readonly property color codeColor: Theme.dark ? "#22D3EE" : "#0E7490"
    readonly property var parts: ChatMarkdown.parts(markdown)
    readonly property real naturalWidth: {
        let w = 0
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item)
                w = Math.max(w, item.naturalWidth)
        }
        return Math.min(maxWidth, Math.ceil(w))
    }

    width: naturalWidth
    spacing: 10

    Repeater {
        id: repeater
        model: view.parts
        delegate: Loader {
            id: part
            required property var modelData
            readonly property real naturalWidth: item ? item.naturalWidth : 0
            width: view.width
            sourceComponent: part.modelData.code ? codePart : textPart

            Component {
                id: textPart
                MarkdownView {
                    id: mdText
                    objectName: "chatMarkdownText"
                    readonly property real naturalWidth: implicitWidth
                    markdown: part.modelData.text
                    selectByMouse: false
                    activeFocusOnPress: false
                    color: view.textColor
                    font: Theme.bodyMedium
                    InlineCodeStyle {
                        objectName: "inlineCodeStyle"
                        document: mdText.textDocument
                        color: view.codeColor
                        background: Theme.dark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0.06, 0.09, 0.16, 0.08)
                    }
                }
            }
            Component {
                id: codePart
                Rectangle {
                    objectName: "chatCodeBlock"
                    readonly property real naturalWidth: code.implicitWidth + 28
                    implicitHeight: code.implicitHeight + 24
                    radius: 10
                    color: Theme.dark ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(0.06, 0.09, 0.16, 0.86)
                    Text {
                        id: code
                        objectName: "chatCodeText"
                        x: 14; y: 12
                        width: parent.width - 28
                        text: part.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        color: "#22D3EE"
                        font.family: "monospace"
                        font.pixelSize: 13
                    }
                }
            }
        }
    }
}
