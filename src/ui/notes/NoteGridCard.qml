import QtQuick
import TavrixNotes

// A grid cell of the notes page: a NoteGridItem over the model's row that fades and slides in when first
// built.
NoteGridItem {
    id: cell
    required property int index
    required property var model
    property bool current: false

    noteId: model.noteId
    title: model.title
    content: model.content
    relativeDate: model.relativeDateShort
    tags: model.tags
    imagePaths: model.imagePaths
    aiSummary: model.aiSummary
    voiceNote: model.voiceNote
    hasReminder: model.hasReminder
    dueDateText: model.dueDateShort
    isPinned: model.pinned
    isFavorite: model.favorite
    isPending: model.pending

    NoteEntrance { target: cell; index: cell.index }

    Rectangle {
        visible: cell.current
        anchors.fill: parent
        anchors.margins: 3
        radius: 19
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
    }
}
