import QtQuick
import TavrixNotes

// A list row of the notes page: a NoteCard over the model's row that fades and slides in when first built.
NoteCard {
    id: row
    required property int index
    required property var model
    property bool current: false

    noteId: model.noteId
    title: model.title
    content: model.content
    relativeDate: model.relativeDate
    readingMinutes: model.readingMinutes
    tags: model.tags
    imagePaths: model.imagePaths
    aiSummary: model.aiSummary
    voiceNote: model.voiceNote
    hasReminder: model.hasReminder
    dueDateText: model.dueDateText
    isPinned: model.pinned
    isFavorite: model.favorite
    isPending: model.pending
    height: implicitHeight + 12

    NoteEntrance { target: row; index: row.index }

    Rectangle {
        visible: row.current
        x: 8; y: 2
        width: row.width - 16
        height: row.implicitHeight - 4
        radius: 20
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
    }
}
