import QtQuick

// The glyphs of the new category dialog: its buttons reach the dialog through it, as
// `(parent as CategoryIconFlow)` (Qt 6.4's QML compiler compiles no read of an id outside a delegate).
Flow {
    property string chosenIcon
    // keyFocus: the button had the keys (reached with Tab).
    signal iconClicked(string icon, bool keyFocus)
    signal addRequested()
}
