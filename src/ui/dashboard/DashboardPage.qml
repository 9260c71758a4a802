import QtQuick
import QtQuick.Controls
import TavrixNotes

// The overview of the user's notes: a collapsing header, the summary figures, the calendar with the day's
// agenda, activity, workspace health, categories, devices, planning and the latest notes. Every figure
// comes from DashboardModel; a tap on a note asks the shell to open it.
Page {
    id: page
    property NotesController notesController
    signal openNote(var noteId)

    readonly property DashboardModel figures: dash
    background: Rectangle { color: Theme.background }

    DashboardModel {
        id: dash
        objectName: "dashboardModel"
        controller: page.notesController
    }

    Flickable {
        id: flick
        objectName: "dashboardFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.y + body.height
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            y: 172
            x: 16
            width: flick.width - 32
            topPadding: 16
            bottomPadding: 88

            // ---- Summary
            Grid {
                id: summary
                objectName: "summaryGrid"
                width: parent.width
                columns: width > 1180 ? 4 : width > 760 ? 3 : 2
                spacing: 10
                readonly property real cellWidth: (width - (columns - 1) * spacing) / columns
                readonly property real cellRatio: width >= 480 ? 1.62 : 1.38
                // Fades in once, when the page is created.
                opacity: 0
                Component.onCompleted: fade.start()
                NumberAnimation { id: fade; target: summary; property: "opacity"; from: 0; to: 1; duration: 650; easing.type: Easing.OutCubic }

                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.totalNotesMetric; value: String(dash.totalNotes); icon: "description"; tint: "#22D3EE"; caption: S.activeStatus }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.newNotesMetric; value: String(dash.newNotes); icon: "auto_awesome"; tint: "#A78BFA"; caption: S.last7Days }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.favorites; value: String(dash.favorites); icon: "star"; tint: "#F59E0B"; caption: S.selectedStatus }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.pinned; value: String(dash.pinned); icon: "push_pin"; tint: "#10B981"; caption: S.priorityStatus }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.archive; value: String(dash.archived); icon: "archive"; tint: "#60A5FA"; caption: S.hiddenStatus }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.wordCountLabel; value: dash.wordsText; icon: "text_fields"; tint: "#EC4899"; caption: S.contentMetric }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.syncMetric; value: String(dash.pending); icon: "sync"; tint: "#8B5CF6"; caption: S.queueStatus }
                DashMetricCard { width: summary.cellWidth; height: summary.cellWidth / summary.cellRatio; label: S.overdueMetric; value: String(dash.overdue); icon: "alarm"; tint: "#EF4444"; caption: S.reminderMetric }
            }

            // ---- Calendar and agenda
            Item { width: 1; height: 32 }
            DashSectionHeader { width: parent.width; text: S.operationalAgenda; icon: "calendar_month" }
            DashResponsivePair {
                objectName: "agendaPair"
                width: parent.width
                ratio: 1.18
                first: DashPanel {
                    objectName: "calendarPanel"
                    title: S.calendar
                    subtitle: S.calendarSubtitle
                    icon: "calendar_month"
                    DashCalendar { width: parent.width; dashboard: dash }
                }
                second: DashPanel {
                    objectName: "agendaPanel"
                    title: S.dayAgenda
                    subtitle: dash.agendaTitle
                    icon: "event_note"
                    Repeater {
                        model: dash.agenda
                        DashNoteLine {
                            required property double noteId
                            required title
                            required dateText
                            required icon
                            required property color categoryColor
                            required builtIn
                            width: parent.width
                            tint: builtIn ? categoryColor : Theme.primary
                            onTapped: page.openNote(noteId)
                        }
                    }
                    DashEmptyMini { width: parent.width; visible: dash.agenda.count === 0; icon: "event_busy"; text: S.noEventsToday }
                    Item { width: 1; height: 14 }
                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                    Item { width: 1; height: 14 }
                    Text { text: S.nextReminders; font: Theme.labelLarge; color: Theme.text }
                    Item { width: 1; height: 8 }
                    Repeater {
                        model: dash.upcoming
                        DashNoteLine {
                            required property double noteId
                            required title
                            required dateText
                            width: parent.width
                            reminder: true
                            onTapped: page.openNote(noteId)
                        }
                    }
                    DashEmptyMini { width: parent.width; visible: dash.upcoming.count === 0; icon: "alarm_off"; text: S.noUpcomingReminders }
                }
            }

            // ---- Analysis
            Item { width: 1; height: 32 }
            DashSectionHeader { width: parent.width; text: S.strategicAnalysis; icon: "analytics" }
            DashResponsivePair {
                width: parent.width
                ratio: 1
                first: DashPanel {
                    objectName: "activityPanel"
                    title: S.activity14Days
                    subtitle: S.activitySubtitle
                    icon: "bar_chart"
                    DashActivityChart { width: parent.width; days: dash.activity }
                }
                second: DashPanel {
                    objectName: "healthPanel"
                    title: S.workHealth
                    subtitle: S.workHealthSubtitle
                    icon: "health_and_safety"
                    DashProgressRow {
                        width: parent.width
                        label: S.categorizedMetric
                        fraction: dash.totalNotes > 0 ? dash.categorized / dash.totalNotes : 0
                        value: dash.categorized + "/" + dash.totalNotes
                    }
                    Item { width: 1; height: 12 }
                    DashProgressRow {
                        width: parent.width
                        label: S.reminderNotesMetric
                        fraction: dash.totalNotes > 0 ? dash.reminders / dash.totalNotes : 0
                        value: dash.reminders + "/" + dash.totalNotes
                    }
                    Item { width: 1; height: 14 }
                    DashInfoStrip {
                        width: parent.width
                        icon: "today"
                        label: S.createdTodayMetric
                        value: dash.createdToday + " " + S.notes.toLowerCase()
                    }
                    Item { width: 1; height: 8 }
                    DashInfoStrip {
                        objectName: "syncStrip"
                        width: parent.width
                        icon: "sync"
                        label: S.syncStatusMetric
                        value: dash.pending !== 0 ? dash.pending + " " + S.waitingStatus : S.cleanStatus
                    }
                }
            }
            Item { width: 1; height: 16 }
            DashResponsivePair {
                width: parent.width
                ratio: 1
                first: DashPanel {
                    objectName: "categoryPanel"
                    title: S.categoryDistribution
                    subtitle: S.topWorkAreas
                    icon: "category"
                    Repeater {
                        model: dash.categoryRows
                        DashCategoryRow {
                            required property color categoryColor
                            required name
                            required count
                            required fraction
                            width: parent.width
                            tint: categoryColor
                        }
                    }
                    DashEmptyMini { width: parent.width; visible: dash.categoryRows.count === 0; icon: "category"; text: S.noCategorizedNotes }
                }
                second: DashPanel {
                    objectName: "devicePanel"
                    title: S.terminalActivity
                    subtitle: S.terminalActivitySubtitle
                    icon: "devices"
                    DashDeviceRing { width: parent.width; visible: dash.deviceRows.count > 0; rows: dash.deviceRows }
                    DashEmptyMini { width: parent.width; visible: dash.deviceRows.count === 0; icon: "devices_other"; text: S.noData }
                }
            }

            // ---- Planning and recent notes
            Item { width: 1; height: 32 }
            DashSectionHeader { width: parent.width; text: S.planningAndRecent; icon: "history" }
            DashPanel {
                objectName: "planningPanel"
                width: parent.width
                title: S.strategicPlanning
                subtitle: S.strategicPlanningSubtitle
                icon: "insights"
                Row {
                    id: tiles
                    width: parent.width
                    spacing: 12
                    DashPlanTile { width: (tiles.width - 24) / 3; label: S.weekly; value: dash.weekly; tint: "#18FFFF" }
                    DashPlanTile { width: (tiles.width - 24) / 3; label: S.monthly; value: dash.monthly; tint: "#E040FB" }
                    DashPlanTile { width: (tiles.width - 24) / 3; label: S.totalPlan; value: dash.totalPlan; tint: "#FFAB40" }
                }
            }
            Item { width: 1; height: 16 }
            DashPanel {
                objectName: "recentPanel"
                width: parent.width
                title: S.recentNotes
                subtitle: S.recentNotesSubtitle
                icon: "history"
                Repeater {
                    model: dash.recent
                    DashNoteLine {
                        required property double noteId
                        required title
                        required dateText
                        required icon
                        required property color categoryColor
                        required builtIn
                        width: parent.width
                        tint: builtIn ? categoryColor : Theme.primary
                        onTapped: page.openNote(noteId)
                    }
                }
                DashEmptyMini { width: parent.width; visible: dash.recent.count === 0; icon: "note"; text: S.noNotes }
            }
        }
    }

    // ---- Header: 172 units, collapsing to 56 as the page scrolls.
    Rectangle {
        id: header
        objectName: "dashboardHeader"
        width: parent.width
        height: Math.max(56, Math.min(172, 172 - flick.contentY))
        color: Theme.background
        clip: true
        readonly property real expansion: (height - 56) / (172 - 56)

        Item {
            id: gridPattern
            anchors.fill: parent
            opacity: 0.045
            Repeater {
                model: Math.ceil(gridPattern.width / 30)
                Rectangle { required property int index; x: index * 30; width: 1; height: parent.height; color: Theme.primary }
            }
            Repeater {
                model: Math.ceil(gridPattern.height / 30)
                Rectangle { required property int index; y: index * 30; height: 1; width: parent.width; color: Theme.primary }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.tone(Theme.primary, 0.18) }

        Row {
            x: 24
            width: parent.width - 48
            y: 58 * header.expansion + (1 - header.expansion) * ((56 - 52 * 0.6) / 2)
            spacing: 16
            opacity: Math.max(0.0, header.expansion * 1.4 - 0.4)
            Rectangle {
                width: 52; height: 52; radius: 16
                color: Theme.tone(Theme.primary, 0.14)
                border.width: 1
                border.color: Theme.tone(Theme.primary, 0.35)
                MaterialIcon { anchors.centerIn: parent; glyph: "dashboard"; size: 26; color: Theme.primary }
            }
            Column {
                width: parent.width - 68
                anchors.verticalCenter: parent.verticalCenter
                Text { text: S.dashboard; font: Theme.headlineMedium; color: Theme.text }
                Text {
                    width: parent.width
                    text: S.dashboardSubtitle
                    font: Theme.bodyMedium
                    color: Theme.tone(Theme.primary, 0.68)
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            visible: header.expansion < 0.3
            opacity: 1 - header.expansion / 0.3
            text: S.dashboard
            font: Theme.titleLarge
            color: Theme.text
        }
    }
}
