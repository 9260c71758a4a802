import QtQuick
import TavrixNotes

// The sync page's list of queued operations: its header, cards and footer reach the queue and the page
// through it, as `(ListView.view as SyncOpsList)` (Qt 6.4's QML compiler compiles no read of an id outside
// a delegate).
ListView {
    property SyncOpsModel queue
    signal menuRequested(int index, Item button)
    signal clearRequested()
}
