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
    readonly property var locale: Qt.locale(S.languageCode === "tr" ? "tr_TR" : S.languageCode)
    readonly property bool canGoBack: year > 2020 || month > 0
    readonly property bool canGoForward: year < 2035 || month < 11
    spacing: 4

    // Paging tells the model the new focused day (the first of the month) without selecting it.
    function page(step) {
        let m = month + step, y = year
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

    DayOfWeekRow {
        width: parent.width
        height: 16
        locale: calendar.locale
        delegate: Text {
            required property string shortName
            required property int day   // 0 Sunday .. 6 Saturday
            text: shortName
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: Theme.labelSmall
            color: day === 0 || day === 6 ? Theme.tertiary : Theme.textMuted
        }
    }

    MonthGrid {
        id: grid
        objectName: "dashboardMonthGrid"
        width: parent.width
        height: 6 * 52
        month: calendar.month
        year: calendar.year
        locale: calendar.locale
        spacing: 0
        delegate: Item {
            id: cell
            readonly property bool inMonth: model.month === grid.month
            readonly property bool selected: calendar.dashboard.selectedYear === model.year
                                             && calendar.dashboard.selectedMonth === model.month + 1
                                             && calendar.dashboard.selectedDay === model.day
            readonly property int weekday: new Date(model.year, model.month, model.day).getDay()
            readonly property int dots: calendar.dashboard.revision >= 0 && inMonth ? calendar.dashboard.eventCount(model.year, model.month + 1, model.day) : 0
            height: 52
            Rectangle {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -4
                width: 34; height: 34; radius: 17
                visible: cell.inMonth && (cell.selected || model.today)
                color: cell.selected ? Theme.primary : Theme.tone(Theme.secondary, 0.28)
            }
            Text {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -4
                visible: cell.inMonth
                text: model.day
                font.family: Theme.fontFamily
                font.pixelSize: cell.selected || model.today ? 16 : 14
                font.weight: Font.DemiBold
                color: cell.selected || model.today ? "#FAFAFA"
                     : cell.weekday === 0 || cell.weekday === 6 ? Theme.tertiary : Theme.text
            }
            TapHandler {
                enabled: cell.inMonth
                onTapped: calendar.dashboard.selectDay(model.year, model.month + 1, model.day)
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
