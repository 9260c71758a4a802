import QtQuick
import TavrixNotes

// A day of the strategic calendar: its number, today's ring, the selected day's gradient disc with a glow,
// up to three dots for the notes due that day. Blank when hidden (another month, or out of range).
Item {
    id: cell
    property CalendarModel calendar
    property int year
    property int month   // 1..12
    property int day
    property bool shown: true
    property var locale   // a Qt.locale()
    readonly property int weekday: new Date(year, month - 1, day).getDay()
    // Each reads revision by value (an expression statement alone would be dropped by the QML compiler).
    readonly property bool selected: calendar.revision >= 0 && shown && calendar.isSelected(year, month, day)
    readonly property bool today: calendar.revision >= 0 && shown && calendar.isToday(year, month, day)
    readonly property int dots: calendar.revision >= 0 && shown ? calendar.dotCount(year, month, day) : 0
    readonly property color primary: Theme.primary
    readonly property color secondary: Theme.secondary

    Accessible.role: Accessible.Button
    Accessible.ignored: !shown
    Accessible.name: shown && locale ? new Date(year, month - 1, day).toLocaleDateString(locale, Locale.LongFormat) : ""
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: if (shown) calendar.selectDay(year, month, day)

    Rectangle {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -3
        width: 44; height: 44; radius: 22
        visible: cell.selected
        color: Qt.rgba(cell.primary.r, cell.primary.g, cell.primary.b, 0.18)
    }
    Rectangle {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -3
        width: 36; height: 36; radius: 18
        visible: cell.shown && (cell.selected || cell.today)
        border.width: cell.today && !cell.selected ? 1.5 : 0
        border.color: cell.primary
        gradient: cell.selected ? selectedFill : null
        color: Qt.rgba(cell.primary.r, cell.primary.g, cell.primary.b, 0.18)
        Gradient {
            id: selectedFill
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: cell.primary }
            GradientStop { position: 1; color: cell.secondary }
        }
    }
    Text {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -3
        visible: cell.shown
        text: cell.locale ? Number(cell.day).toLocaleString(cell.locale, "f", 0) : cell.day
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: cell.selected || cell.today ? Font.Bold : Font.Medium
        color: cell.selected ? "#FFFFFF"
             : cell.weekday === 0 || cell.weekday === 6 ? "#8A8A99" : "#E4E4EC"
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        spacing: 3
        Repeater {
            model: cell.dots
            Rectangle { objectName: "calendarDot"; width: 5; height: 5; radius: 2.5; color: cell.secondary }
        }
    }
    TapHandler {
        enabled: cell.shown
        onTapped: cell.calendar.selectDay(cell.year, cell.month, cell.day)
    }
}
