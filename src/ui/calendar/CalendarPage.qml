import QtQuick
import QtQuick.Controls
import TavrixNotes

// The strategic calendar: notes placed on the day they are due, in a month, two-week or one-week view,
// and the notes of the selected day below. Always drawn in its own dark palette.
Page {
    id: page
    property NotesController notesController
    signal openNote(var noteId)

    readonly property alias calendar: calendarModel
    // Month, two weeks or one week (CalendarModel.Format); kept while the page lives.
    property alias format: calendarModel.format
    readonly property var calendarLocale: Qt.locale(calendarModel.localeName)
    readonly property color primary: Theme.primary
    readonly property color secondary: Theme.secondary

    CalendarModel { id: calendarModel; controller: page.notesController }
    // The selected day moved by `days` (the keyboard's arrows on the month grid).
    function moveSelection(days: int) {
        const d = calendarModel.selectedDate
        const next = new Date(d.getFullYear(), d.getMonth(), d.getDate() + days)
        calendarModel.selectDay(next.getFullYear(), next.getMonth() + 1, next.getDate())
    }
    ReminderPicker {
        id: reminderPicker
        controller: page.notesController
        onCreated: noteId => page.openNote(noteId)
    }
    ReminderDialog { id: reminderDialog; picker: reminderPicker }
    AppMenu {
        id: tileMenu
        objectName: "calendarTileMenu"
        property var noteId: 0
        AppMenuItem {
            objectName: "menu_reminder"
            text: S.reminderMenu
            glyph: "alarm"
            onTriggered: reminderDialog.openFor(tileMenu.noteId)
        }
    }

    background: Rectangle {
        color: "#07070B"
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.05) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    header: Item {
        height: 56
        Text {
            anchors.centerIn: parent
            text: S.strategicCalendar
            font: Theme.titleLarge
            color: "#FFFFFF"
        }
    }

    Column {
        id: top
        x: 16
        width: parent.width - 32
        spacing: 16

        // ---- The calendar card
        Rectangle {
            id: card
            objectName: "calendarCard"
            width: parent.width
            height: cardColumn.implicitHeight + 24
            radius: 24
            color: Qt.rgba(0x0F / 255, 0x0F / 255, 0x16 / 255, 0.7)
            border.width: 1
            border.color: Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.25)
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.margins: -4
                radius: 28
                color: "transparent"
                border.width: 4
                border.color: Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.06)
            }

            Column {
                id: cardColumn
                x: 12; y: 12
                width: parent.width - 24
                spacing: 6

                Item {
                    width: parent.width
                    height: 44
                    AbstractButton {
                        objectName: "calendarPrevious"
                        Accessible.name: S.showPrevious
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40; height: 40
                        enabled: calendarModel.canGoPrevious
                        opacity: enabled ? 1 : 0.3
                        onClicked: calendarModel.previous()
                        contentItem: MaterialIcon { glyph: S.rightToLeft ? "chevron_right" : "chevron_left"; color: "#FFFFFF" }
                    }
                    Text {
                        objectName: "calendarTitle"
                        anchors.centerIn: parent
                        text: calendarModel.title
                        font: Theme.titleMedium
                        color: "#FFFFFF"
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        AbstractButton {
                            objectName: "calendarFormat"
                            Accessible.name: [S.calendarMonthView, S.calendarTwoWeeksView, S.calendarWeekView][calendarModel.format]
                            anchors.verticalCenter: parent.verticalCenter
                            height: 30
                            width: formatText.implicitWidth + 20
                            onClicked: calendarModel.cycleFormat()
                            background: Rectangle {
                                radius: 10
                                color: Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.14)
                                border.width: 1
                                border.color: Qt.rgba(page.primary.r, page.primary.g, page.primary.b, 0.35)
                            }
                            contentItem: Text {
                                id: formatText
                                text: [S.calendarMonthView, S.calendarTwoWeeksView, S.calendarWeekView][calendarModel.format]
                                font: Theme.labelMedium
                                color: page.primary
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                        AbstractButton {
                            objectName: "calendarNext"
                            Accessible.name: S.showNext
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40; height: 40
                            enabled: calendarModel.canGoNext
                            opacity: enabled ? 1 : 0.3
                            onClicked: calendarModel.next()
                            contentItem: MaterialIcon { glyph: S.rightToLeft ? "chevron_left" : "chevron_right"; color: "#FFFFFF" }
                        }
                    }
                }

                DayOfWeekRow {
                    width: parent.width
                    height: 22
                    locale: page.calendarLocale
                    delegate: Text {
                        required property string shortName
                        required property int day
                        text: shortName
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: Theme.labelSmall
                        color: day === 0 || day === 6 ? "#6B6B78" : "#B8B8C4"
                    }
                }

                MonthGrid {
                    id: grid
                    objectName: "calendarMonthGrid"
                    visible: calendarModel.format === CalendarModel.Month
                    width: parent.width
                    height: visible ? 6 * 48 : 0
                    month: calendarModel.focusedMonth - 1
                    year: calendarModel.focusedYear
                    locale: page.calendarLocale
                    spacing: 0
                    // One tab stop for the days; the arrows move the selected day.
                    activeFocusOnTab: true
                    Accessible.name: calendarModel.title
                    Keys.onLeftPressed: page.moveSelection(S.rightToLeft ? 1 : -1)
                    Keys.onRightPressed: page.moveSelection(S.rightToLeft ? -1 : 1)
                    Keys.onUpPressed: page.moveSelection(-7)
                    Keys.onDownPressed: page.moveSelection(7)
                    delegate: CalendarDayCell {
                        height: 48
                        calendar: calendarModel
                        year: model.year
                        month: model.month + 1
                        day: model.day
                        shown: model.month === grid.month
                        locale: page.calendarLocale
                        FocusRing { shown: grid.activeFocus && parent.selected; radius: 22 }
                    }
                }

                CalendarWeekGrid {
                    id: weekGrid
                    objectName: "calendarWeekGrid"
                    calendar: calendarModel
                    locale: page.calendarLocale
                    visible: calendarModel.format !== CalendarModel.Month
                    width: parent.width
                    columns: 7
                    Repeater {
                        model: calendarModel.weekDays
                        CalendarDayCell {
                            required year
                            required month
                            required day
                            required property bool inRange
                            width: parent.width / 7
                            height: 48
                            calendar: (parent as CalendarWeekGrid).calendar
                            shown: inRange
                            locale: (parent as CalendarWeekGrid).locale
                        }
                    }
                }
            }
        }
    }

    // ---- The notes of the day
    Item {
        anchors.top: top.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        width: parent.width

        Column {
            objectName: "calendarEmpty"
            anchors.centerIn: parent
            visible: calendarModel.dayNotes.count === 0
            spacing: 12
            MaterialIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: "event_busy"; size: 56; color: "#FFFFFF"; opacity: 0.12 }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: S.noOperationsPlanned; font: Theme.bodyMedium; color: "#FFFFFF"; opacity: 0.45 }
        }

        ListView {
            id: dayList
            objectName: "calendarDayList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            clip: true
            spacing: 10
            bottomMargin: 24
            model: calendarModel.dayNotes
            delegate: Rectangle {
                id: tile
                required property double noteId
                required property string title
                required property string content
                required property string timeText
                required property color tileColor
                required property bool hasBadge
                required property string badgeName
                required property color badgeColor
                readonly property color tint: tileColor.valid ? tileColor : Theme.primary
                width: ListView.view.width
                height: 76
                radius: 16
                color: "#16161E"
                Rectangle {
                    id: glyphBox
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48; height: 48; radius: 12
                    color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.1)
                    MaterialIcon { anchors.centerIn: parent; glyph: "event"; color: tile.tint }
                }
                Column {
                    anchors.left: glyphBox.right; anchors.leftMargin: 14
                    anchors.right: parent.right; anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text { width: parent.width; text: tile.title; font: Theme.titleSmall; color: "#FFFFFF"; elide: Text.ElideRight }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        text: tile.content
                        font: Theme.bodySmall
                        color: Qt.rgba(1, 1, 1, 0.55)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Row {
                        width: parent.width
                        spacing: 6
                        MaterialIcon { glyph: "schedule"; size: 13; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: tile.timeText; font: Theme.labelSmall; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                        Rectangle {
                            id: badgeChip
                            visible: tile.hasBadge
                            readonly property color badge: tile.hasBadge ? tile.badgeColor : "transparent"
                            anchors.verticalCenter: parent.verticalCenter
                            width: badgeText.implicitWidth + 12
                            height: 18
                            radius: 6
                            color: Qt.rgba(badge.r, badge.g, badge.b, 0.15)
                            Text { id: badgeText; anchors.centerIn: parent; text: tile.badgeName; font: Theme.labelSmall; color: badgeChip.badge }
                        }
                    }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.openNote(tile.noteId) }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: point => { tileMenu.noteId = tile.noteId; tileMenu.popup(tile, point.position.x, point.position.y) }
                }
            }
        }

        // A new note due on the selected day, opened in the editor.
        AbstractButton {
            id: calendarNewNote
            objectName: "calendarNewNote"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            z: 1
            width: 52; height: 52
            Accessible.name: S.newNoteOnThisDay
            AppToolTip { visible: calendarNewNote.hovered; text: S.newNoteOnThisDay; delay: 500 }
            onClicked: reminderPicker.addNoteDueOn(calendarModel.selectedDate,
                                                   S.formatDate(calendarModel.selectedDate, "yMMMMd", S.languageCode))
            background: Rectangle { radius: 16; color: page.primary }
            contentItem: MaterialIcon { glyph: "add"; color: Theme.textOnPrimary }
        }
    }
}
