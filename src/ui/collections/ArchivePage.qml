import QtQuick
import TavrixNotes

// The archived notes: open, pin, unarchive, star, recategorise, recolour or trash them.
CollectionSurface {
    kind: CollectionActions.Archive
    pageTitle: S.archive
    emptyGlyph: "archive"
    emptyTitle: S.noResults
}
