import QtQuick
import QtQuick.Controls

// The list of an AppComboBox's popup: its entries read the box through it, as
// `(ListView.view as ComboEntryList)` (Qt 6.4's QML compiler compiles no read of an id outside a delegate).
ListView {
    property ComboBox box
    // The box's entryText (see AppComboBox).
    property var entryText: null

    function textOf(index: int): string {
        return entryText ? entryText(box.valueAt(index)) : box.textAt(index)
    }
}
