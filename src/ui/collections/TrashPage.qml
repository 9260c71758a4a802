import QtQuick
import TavrixNotes

// The trashed notes: restore them or delete them for good. They are not opened from here.
CollectionSurface {
    kind: CollectionActions.Trash
    pageTitle: S.trash
    emptyGlyph: "delete"
    emptyTitle: S.trashEmpty
}
