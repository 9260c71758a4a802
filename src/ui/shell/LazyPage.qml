import QtQuick
import TavrixNotes

// A page of the home screen's stack, built the first time it is shown and then kept with its state. The
// page inside reaches what the home screen gives it through its loader, `(parent as LazyPage)` (Qt 6.4's
// QML compiler compiles no read of an id outside a component).
Loader {
    required property int pageIndex
    // The pages shown so far, one bit each.
    property int visitedPages
    property NotesController notes
    signal openNote(var noteId)
    signal selectRequested(int index)
    signal signOutRequested()
    active: (visitedPages & (1 << pageIndex)) !== 0
}
