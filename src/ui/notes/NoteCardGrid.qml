import QtQuick

// The grid of note cards of the notes page and the collections (see NoteCardList).
GridView {
    property real tileWidth
    property string query
    property bool keyNavigating
    property real headerSpace
    property real footerSpace
    signal noteTapped(double noteId)
    signal optionsRequested(double noteId)
    signal menuRequested(double noteId, Item item, real x, real y)
}
