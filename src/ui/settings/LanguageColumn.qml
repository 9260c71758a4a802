import QtQuick
import QtQuick.Layouts

// The column of the language sheet: its rows read the sheet's state through it, as
// `(parent as LanguageColumn)` (Qt 6.4's QML compiler compiles no read of an id outside a delegate).
ColumnLayout {
    property int currentIndex: -1
    property bool emojiFlags
    signal chosen(string code)
}
