import QtQuick
import TavrixNotes

// Markdown rendered as rich text, selectable, in the theme's body type.
// A live view (the editor's preview) renders once the text stops changing, and only while it is visible:
// rendering lays out and shapes the whole document, which must never stand between a key and its echo.
// Past shortenAbove code units it renders only the start, under a "previewShortened" line.
TextEdit {
    id: view
    property string markdown
    property bool live: false
    property int shortenAbove: 256 * 1024
    property int shownPart: 32 * 1024
    // Renders done (for tests and benchmarks).
    property int renders: 0
    property bool stale: true

    function render() {
        debounce.stop()
        stale = false
        let source = markdown
        if (source.length > shortenAbove) {
            let cut = source.lastIndexOf("\n", shownPart)
            if (cut < shownPart / 2)
                cut = shownPart
            source = source.slice(0, cut) + "\n\n---\n\n*" + S.previewShortened + "*\n"
        }
        text = source
        ++renders
    }
    function follow() {
        stale = true
        if (!live)
            render()
        else if (visible)
            debounce.restart()
    }

    onMarkdownChanged: follow()
    // The first text of a live view, and a view shown again, render at once.
    onVisibleChanged: if (visible && stale) renderSoon.restart()
    Component.onCompleted: {
        if (!live)
            render()
        else if (visible)
            renderSoon.restart()
    }
    Timer { id: renderSoon; interval: 0; onTriggered: if (view.stale && view.visible) view.render() }

    Timer {
        id: debounce
        // After typing pauses; longer for a text that only shows its start.
        interval: view.markdown.length > view.shortenAbove ? 1000 : 300
        onTriggered: if (view.visible) view.render()
    }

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
        if (renders === 0)
            return  // nothing shown yet: the first render reads it
        text = ""
        stale = true
        if (!live || visible)
            render()
    }
}
