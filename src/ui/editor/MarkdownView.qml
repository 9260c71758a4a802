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
    // Links take the theme's link colour when the text is read: read it again when the theme changes.
    readonly property color linkColor: Theme.link
    onLinkColorChanged: {
        text = ""
        text = Qt.binding(() => markdown)
    }
}
