import QtQuick
import TavrixNotes

// The dim behind a modal bottom sheet, over the whole window: for a Drawer as its Overlay.modal. A Drawer
// on the bottom edge sizes its dim item to its own width; the scrim inside reaches out to the window
// (the item's parent is the window's overlay), so a sheet narrower than the window dims it all. The
// popup asks its dim item whether a press lies on it, to close the sheet and to keep the press from the
// page below: every point of the window does.
Item {
    id: dim
    containmentMask: QtObject {
        function contains(point: point): bool { return true }
    }
    Rectangle {
        objectName: "sheetScrim"
        x: -dim.x
        y: -dim.y
        width: dim.parent ? dim.parent.width : dim.width
        height: dim.parent ? dim.parent.height : dim.height
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.45)
    }
}
