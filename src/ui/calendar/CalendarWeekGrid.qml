import QtQuick
import TavrixNotes

// The grid of the calendar's one- and two-week views: its day cells read the calendar through it, as
// `(parent as CalendarWeekGrid)` (Qt 6.4's QML compiler compiles no read of an id outside a delegate).
Grid {
    property CalendarModel calendar
    property var locale   // a Qt.locale()
}
