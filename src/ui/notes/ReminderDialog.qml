import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A note's reminder: quick choices (later today, tomorrow morning, next week), a day of a month grid and
// the time in the locale's format, and removing it. `picker` (a ReminderPicker) sends the change.
AppDialog {
    id: dialog
    property ReminderPicker picker
    property double noteId: 0
    // The chosen time, local.
    property date chosen: new Date()
    readonly property var pickerLocale: Qt.locale(S.languageCode)
    readonly property bool hadReminder: picker !== null && picker.hasReminder(noteId)
    signal done(string text)

    function openFor(id: double) {
        noteId = id
        const due = picker.dueOf(id)
        const start = isNaN(due.getTime()) ? picker.quickChoices()[0].when : due
        chosen = new Date(start.getTime())
        grid.month = chosen.getMonth()
        grid.year = chosen.getFullYear()
        open()
    }
    function withDay(day: date) {
        const d = new Date(day.getFullYear(), day.getMonth(), day.getDate(), chosen.getHours(), chosen.getMinutes())
        chosen = d
    }
    function withTime(hours: int, minutes: int) {
        const d = new Date(chosen.getTime())
        d.setHours(hours, minutes, 0, 0)
        chosen = d
    }
    // 0..59 in the locale's digits, two of them.
    function twoDigits(v: int): string {
        const digits = Number(v).toLocaleString(pickerLocale, "f", 0)
        return v < 10 ? Number(0).toLocaleString(pickerLocale, "f", 0) + digits : digits
    }
    function choiceText(choice: int): string {
        return choices.choiceText(choice)
    }

    objectName: "reminderDialog"
    title: S.reminderMenu
    titleGlyph: "alarm"
    width: Math.min(460, (parent ? parent.width : 460) - 48)

    contentItem: ReminderChoices {
        id: choices
        spacing: 10
        onQuickChosen: when => {
            dialog.picker.setReminder(dialog.noteId, when)
            dialog.done(S.reminderSet)
            dialog.close()
        }
        Repeater {
            model: dialog.visible ? dialog.picker.quickChoices() : []
            delegate: AppButton {
                required property quickReminder modelData
                objectName: "quick_" + modelData.choice
                Layout.fillWidth: true
                variant: "outlined"
                iconName: "schedule"
                text: (parent as ReminderChoices).choiceText(modelData.choice)
                subtitle: S.formatDate(modelData.when, "MMMEd+jm", S.languageCode)
                onClicked: (parent as ReminderChoices).quickChosen(modelData.when)
            }
        }
        Label {
            text: S.pickDateAndTime
            color: Theme.textMuted
            font: Theme.labelLarge
        }
        RowLayout {
            Layout.fillWidth: true
            AppIconButton {
                iconName: "chevron_left"
                onClicked: { if (grid.month === 0) { grid.month = 11; grid.year-- } else grid.month-- }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: S.formatDate(new Date(grid.year, grid.month, 1), "yMMMM", S.languageCode)
                color: Theme.text
                font: Theme.titleSmall
            }
            AppIconButton {
                iconName: "chevron_right"
                onClicked: { if (grid.month === 11) { grid.month = 0; grid.year++ } else grid.month++ }
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: dialog.pickerLocale
            delegate: Label {
                required property string shortName
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textMuted
                font: Theme.labelSmall
            }
        }
        MonthGrid {
            id: grid
            objectName: "reminderMonth"
            Layout.fillWidth: true
            locale: dialog.pickerLocale
            onClicked: date => dialog.withDay(date)
            delegate: Label {
                id: dayLabel
                required property int day
                required property int month
                required property int year
                readonly property bool picked: year === dialog.chosen.getFullYear()
                                               && month === dialog.chosen.getMonth()
                                               && day === dialog.chosen.getDate()
                text: day
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: month === grid.month ? 1 : 0.4
                color: picked ? Theme.textOnPrimary : Theme.text
                font: Theme.bodyMedium
                background: Rectangle { visible: dayLabel.picked; radius: height / 2; color: Theme.primary }
            }
        }
        RowLayout {
            spacing: 8
            SpinBox {
                id: hours
                objectName: "reminderHours"
                from: 0; to: 23
                value: dialog.chosen.getHours()
                editable: true
                textFromValue: (v, l) => dialog.twoDigits(v)
                Layout.preferredWidth: 130
                onValueModified: dialog.withTime(value, dialog.chosen.getMinutes())
            }
            Label { text: ":"; color: Theme.text }
            SpinBox {
                id: minutes
                objectName: "reminderMinutes"
                from: 0; to: 59
                stepSize: 5
                value: dialog.chosen.getMinutes()
                editable: true
                textFromValue: (v, l) => dialog.twoDigits(v)
                Layout.preferredWidth: 130
                onValueModified: dialog.withTime(dialog.chosen.getHours(), value)
            }
        }
        Label {
            objectName: "reminderChosen"
            Layout.fillWidth: true
            text: S.formatDate(dialog.chosen, "yMMMEd+jm", S.languageCode)
            color: Theme.text
            font: Theme.bodyLarge
            wrapMode: Text.Wrap
        }
        Label {
            visible: dialog.chosen.getTime() <= dialog.picker.now().getTime()
            text: S.reminderInPast
            color: Theme.error
            font: Theme.bodySmall
        }
    }

    footer: DialogActions {
        AppButton {
            objectName: "reminderRemove"
            visible: dialog.hadReminder
            variant: "text"
            tint: Theme.error
            text: S.removeReminder
            onClicked: {
                dialog.picker.removeReminder(dialog.noteId)
                dialog.done(S.reminderRemoved)
                dialog.close()
            }
        }
        AppButton { variant: "text"; text: S.upper(S.cancel, S.languageCode); onClicked: dialog.close() }
        AppButton {
            objectName: "reminderSet"
            text: S.setReminder
            enabled: dialog.chosen.getTime() > dialog.picker.now().getTime()
            onClicked: {
                dialog.picker.setReminder(dialog.noteId, dialog.chosen)
                dialog.done(S.reminderSet)
                dialog.close()
            }
        }
    }
}
