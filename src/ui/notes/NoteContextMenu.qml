import QtQuick
import QtQuick.Controls
import TavrixNotes

// The options of one note as a context menu, for the mouse's right button and the Menu key (or
// Shift+F10): the rows of the options sheet ({action, glyph, text, danger, dividerBefore}); `chosen`
// gets the row's action.
AppMenu {
    id: menu
    property double noteId: 0
    property var rows: []
    signal chosen(string action)

    // Opens for a note: at a point of `item` (the pointer), or, from the keyboard, at the item's start.
    function openFor(id: double, givenRows: var, item: Item, x: var, y: var) {
        noteId = id
        // The same rows keep their items (a new array would build them all again).
        if (JSON.stringify(rows) !== JSON.stringify(givenRows))
            rows = givenRows
        if (x === undefined || y === undefined) {
            x = item.LayoutMirroring.enabled ? item.width - 24 : 24
            y = Math.min(item.height, 24)
        }
        popup(item, x, y)
    }

    objectName: "noteContextMenu"
    modal: true
    dim: false

    Instantiator {
        model: menu.rows
        delegate: AppMenuItem {
            required property var modelData
            objectName: "menu_" + modelData.action
            text: modelData.text
            glyph: modelData.glyph
            tint: modelData.danger ? Theme.error : Theme.text
            dividerAbove: modelData.dividerBefore === true
            onTriggered: menu.chosen(modelData.action)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
