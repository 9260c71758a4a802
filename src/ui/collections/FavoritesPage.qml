import QtQuick
import TavrixNotes

// The starred notes under a header with their count.
CollectionSurface {
    kind: CollectionActions.Favorites
    pageTitle: S.favorites
    showHeader: true
    headerTitle: S.favoriteNotesTitle
    headerSubtitle: S.favoriteNotesSubtitle
    emptyGlyph: "star_border"
    emptyGlyphSize: 62
    emptyGlyphOpacity: 0.45
    emptyTopSpace: 80
    emptyTitle: S.noFavoritesTitle
    emptySubtitle: S.noFavoritesSubtitle
    washBottom: 0.80
    trashDialogTitle: S.moveToTrashTitle
    trashDialogTextKey: "moveToTrashConfirm"
    trashConfirmText: S.trash
    trashConfirmRed: false
    trashFailedText: S.noteMoveFailed
}
