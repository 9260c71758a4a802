import QtQuick

// The list of note cards of the notes page and the collections: what the cards show beyond their row, and
// the signals by which they reach their page. A card reads them as `(ListView.view as NoteCardList)`: Qt
// 6.4's QML compiler compiles no read of an id outside a delegate (and a cast to an inline component
// gives null at run time).
ListView {
    property string query
    property bool keyNavigating
    property bool isTrash
    // The height of the header and the footer (space above and below the cards).
    property real headerSpace
    property real footerSpace
    signal noteTapped(double noteId)
    signal pinRequested(double noteId)
    signal deleteRequested(double noteId)
    signal optionsRequested(double noteId)
    signal menuRequested(double noteId, Item item, real x, real y)
}
