import QtQuick
import TavrixNotes

// A grid cell of the notes page: a NoteGridItem over the model's row that fades and slides in when first
// built.
NoteGridItem {
    id: cell
    required property int index
    // The roles the tile shows, under the tile's own names where they match.
    required noteId
    required title
    required content
    required property string relativeDateShort
    required tags
    required imagePaths
    required aiSummary
    required voiceNote
    required hasReminder
    required property string dueDateShort
    required property bool pinned
    required property bool favorite
    required property bool pending
    // The whole row, for screens that show more of it (colorKey, categoryId).
    required property var model
    property bool current: false

    relativeDate: relativeDateShort
    dueDateText: dueDateShort
    isPinned: pinned
    isFavorite: favorite
    isPending: pending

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
