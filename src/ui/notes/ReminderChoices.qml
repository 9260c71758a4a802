import QtQuick
import QtQuick.Layouts
import TavrixNotes

// The column of the reminder dialog: its quick choices reach the dialog through it, as
// `(parent as ReminderChoices)` (Qt 6.4's QML compiler compiles no read of an id outside a delegate).
ColumnLayout {
    signal quickChosen(date when)

    function choiceText(choice: int): string {
        return [S.laterToday, S.tomorrowMorning, S.nextWeek][choice]
    }
}
