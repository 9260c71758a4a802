import QtQuick
import QtQuick.Controls
import TavrixNotes

// The dashboard's month calendar (2020-01 .. 2035-12): chevrons and the month title, weekday labels,
// day numbers with today's and the selected day's circles and up to four marker dots per day.
Column {
    id: calendar
    required property DashboardModel dashboard
    readonly property int year: dashboard.focusedYear
    readonly property int month: dashboard.focusedMonth - 1   // 0..11
    readonly property bool canGoBack: year > 2020 || month > 0
    readonly property bool canGoForward: year < 2035 || month < 11
    spacing: 4

    // Paging tells the model the new focused day (the first of the month) without selecting it.
    function page(step: int) {
        var m = month + step, y = year
        if (m < 0) { m = 11; --y }
        if (m > 11) { m = 0; ++y }
        if (y < 2020 || y > 2035)
            return
        dashboard.focusDay(y, m + 1, 1)
    }

    Item {
        width: parent.width
        height: 40
        AbstractButton {
            objectName: "calendarPrevious"
            Accessible.name: S.showPrevious
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36
            enabled: calendar.canGoBack
            opacity: enabled ? 1 : 0.3
            onClicked: calendar.page(-1)
            contentItem: MaterialIcon { glyph: S.rightToLeft ? "chevron_right" : "chevron_left"; color: Theme.primary }
        }
        Text {
            objectName: "calendarTitle"
            anchors.centerIn: parent
            // Read revision by value: an expression statement alone would be dropped by the QML compiler.
            text: calendar.dashboard.revision >= 0 ? calendar.dashboard.monthTitle(calendar.year, calendar.month + 1) : ""
            font: Theme.titleSmall
            color: Theme.text
        }
        AbstractButton {
            objectName: "calendarNext"
            Accessible.name: S.showNext
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36
            enabled: calendar.canGoForward
            opacity: enabled ? 1 : 0.3
            onClicked: calendar.page(1)
            contentItem: MaterialIcon { glyph: S.rightToLeft ? "chevron_left" : "chevron_right"; color: Theme.primary }
        }
    }

    // Weeks start on Monday in every language; heads and day numbers come from the model in the locale's
    // digits, as the month title does.
    Row {
        objectName: "dashboardWeekdays"
        width: parent.width
        height: 16
        Repeater {
            model: calendar.dashboard.weekdays
            Text {
                required property string name
                required property bool weekend
                width: parent.width / 7
                height: parent.height
                text: name
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: Theme.labelSmall
                color: weekend ? Theme.tertiary : Theme.textMuted
            }
        }
    }

    Grid {
        id: grid
        objectName: "dashboardMonthGrid"
        readonly property int month: calendar.month
        readonly property int year: calendar.year
        width: parent.width
        height: 6 * 52
        columns: 7
        Repeater {
            model: calendar.dashboard.monthGrid
            delegate: Item {
            id: cell
            required property int year
            required property int month
            required property int day
            required property string dayText
            required property bool inMonth
            required property bool today
            required property bool weekend
            readonly property DashboardModel dashboard: calendar.dashboard
            readonly property bool selected: dashboard.selectedYear === year && dashboard.selectedMonth === month
                                             && dashboard.selectedDay === day
            readonly property int dots: dashboard.revision >= 0 && inMonth ? dashboard.eventCount(year, month, day) : 0
            width: parent.width / 7
            height: 52
            Rectangle {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -4
                width: 34; height: 34; radius: 17
                visible: cell.inMonth && (cell.selected || cell.today)
                color: cell.selected ? Theme.primary : Theme.tone(Theme.secondary, 0.28)
            }
            Text {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -4
                visible: cell.inMonth
                objectName: "dashboardDayNumber"
                text: cell.dayText
                font.family: Theme.fontFamily
                font.pixelSize: cell.selected || cell.today ? 16 : 14
                font.weight: Font.DemiBold
                color: cell.selected || cell.today ? "#FAFAFA"
                     : cell.weekend ? Theme.tertiary : Theme.text
            }
            TapHandler {
                enabled: cell.inMonth
                onTapped: cell.dashboard.selectDay(cell.year, cell.month, cell.day)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 3
                spacing: 3
                Repeater {
                    model: Math.min(4, cell.dots)
                    Rectangle { objectName: "dashboardDot"; width: 5; height: 5; radius: 2.5; color: Theme.tertiary }
                }
            }
        }
        }

        property real swipe: 0
        DragHandler {
            target: null
            yAxis.enabled: false
            onTranslationChanged: grid.swipe = translation.x
            onActiveChanged: {
                if (!active && Math.abs(grid.swipe) > 60)
                    calendar.page((grid.swipe < 0) !== S.rightToLeft ? 1 : -1)
                if (active)
                    grid.swipe = 0
            }
        }
    }
}
