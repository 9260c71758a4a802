import QtQuick
import QtQuick.Controls
import TavrixNotes

// The right-click menu of a text field or area (`target`): Undo, Redo, Cut, Copy, Paste, Select all, in
// the toolkit's own translated texts. Created on the click and destroyed once closed.
AppMenu {
    id: menu
    property Item target
    readonly property bool editable: !!target && !target.readOnly
    readonly property bool hasSelection: !!target && target.selectedText.length > 0
    // A text of the toolkit's catalogue without its mnemonic ("&Undo" gives "Undo", "Rückgängig").
    function toolkitText(source: string): string { return qsTranslate("QLineEdit", source).replace(/&(?!&)/g, "") }

    readonly property var entries: ({ undo: undoEntry, redo: redoEntry, cut: cutEntry, copy: copyEntry,
                                      paste: pasteEntry, selectAll: selectAllEntry })

    onClosed: destroy()

    AppMenuItem {
        id: undoEntry
        objectName: "textMenuUndo"
        text: menu.toolkitText("&Undo")
        enabled: menu.editable && menu.target.canUndo
        onTriggered: menu.target.undo()
    }
    AppMenuItem {
        id: redoEntry
        objectName: "textMenuRedo"
        text: menu.toolkitText("&Redo")
        enabled: menu.editable && menu.target.canRedo
        onTriggered: menu.target.redo()
    }
    AppMenuItem {
        id: cutEntry
        objectName: "textMenuCut"
        dividerAbove: true
        text: menu.toolkitText("Cu&t")
        // A password is neither cut nor copied.
        enabled: menu.editable && menu.hasSelection && menu.target.echoMode !== TextInput.Password
        onTriggered: menu.target.cut()
    }
    AppMenuItem {
        id: copyEntry
        objectName: "textMenuCopy"
        text: menu.toolkitText("&Copy")
        enabled: menu.hasSelection && menu.target.echoMode !== TextInput.Password
        onTriggered: menu.target.copy()
    }
    AppMenuItem {
        id: pasteEntry
        objectName: "textMenuPaste"
        text: menu.toolkitText("&Paste")
        enabled: menu.editable && menu.target.canPaste
        onTriggered: menu.target.paste()
    }
    AppMenuItem {
        id: selectAllEntry
        objectName: "textMenuSelectAll"
        dividerAbove: true
        text: menu.toolkitText("Select All")
        enabled: !!menu.target && menu.target.length > 0
        onTriggered: menu.target.selectAll()
    }

    // Opens at a point of the target.
    function openAt(x: real, y: real) {
        const p = target.mapToItem(parent, x, y)
        popup(p.x, p.y)
    }
}
