import QtQuick
import TavrixNotes

// Markdown rendered as rich text, selectable, in the theme's body type.
TextEdit {
    property string markdown

    text: markdown
    textFormat: TextEdit.MarkdownText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Theme.text
    font: Theme.bodyLarge
    selectionColor: Theme.tone(Theme.primary, 0.35)
    selectedTextColor: Theme.text
    onLinkActivated: link => Qt.openUrlExternally(link)
}
