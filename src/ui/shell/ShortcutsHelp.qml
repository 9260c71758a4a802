import QtQuick
import QtQuick.Controls
import TavrixNotes

// F1 (or Ctrl+?) anywhere in the window opens the shortcuts sheet.
Item {
    id: help
    readonly property alias sheet: shortcutsSheet
    Shortcut {
        sequences: ["F1", "Ctrl+?"]
        context: Qt.WindowShortcut
        onActivated: shortcutsSheet.open()
    }
    ShortcutsSheet {
        id: shortcutsSheet
        objectName: "shortcutsSheet"
        parent: Overlay.overlay
    }
}
