import QtQuick
import TavrixNotes

// A list row of the notes page: a NoteCard over the model's row that fades and slides in when first built.
NoteCard {
    id: row
    required property int index
    // The roles the card shows, under the card's own names where they match.
    required noteId
    required title
    required content
    required relativeDate
    required readingMinutes
    required tags
    required imagePaths
    required aiSummary
    required voiceNote
    required hasReminder
    required dueDateText
    required property bool pinned
    required property bool favorite
    required property bool pending
    // The whole row, for screens that show more of it (colorKey, categoryId).
    required property var model
    property bool current: false

    isPinned: pinned
    isFavorite: favorite
    isPending: pending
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
