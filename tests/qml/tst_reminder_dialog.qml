import QtQuick
import QtTest
import TavrixNotes

// The reminder dialog over a picker without notes: the quick choices it offers, the month grid's chosen
// day, and a day or time picked moving the chosen time.
TestCase {
    id: testCase
    name: "ReminderDialog"
    when: windowShown
    visible: true
    width: 700
    height: 900

    ReminderPicker { id: notesPicker }
    Component {
        id: dialogComponent
        ReminderDialog { picker: notesPicker }
    }

    function init() { S.languageCode = "en" }

    function openDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase)
        dialog.openFor(7)
        tryVerify(() => dialog.opened)
        return dialog
    }
    // The month grid's day cells (the items with `picked`).
    function dayCells(item, out) {
        out = out || []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.picked !== undefined)
                out.push(child)
            dayCells(child, out)
        }
        return out
    }

    function test_quickChoicesAndTheChosenDay() {
        const dialog = openDialog()
        compare(dialog.noteId, 7)
        // Tomorrow morning and next week are always offered, with their time.
        const choices = notesPicker.quickChoices()
        verify(choices.length >= 2)
        for (const choice of choices) {
            const button = findChild(dialog.contentItem, "quick_" + choice.choice)
            verify(button, "quick_" + choice.choice)
            compare(button.text, dialog.choiceText(choice.choice))
            compare(button.subtitle, S.formatDate(choice.when, "MMMEd+jm", "en"))
        }
        compare(findChild(dialog.contentItem, "quick_1").text, S.tomorrowMorning)
        // Without a due date the dialog starts at the first quick choice.
        compare(dialog.chosen.getTime(), choices[0].when.getTime())

        const grid = findChild(dialog.contentItem, "reminderMonth")
        const cells = dayCells(grid)
        verify(cells.length >= 28)
        const picked = cells.filter(cell => cell.picked)
        compare(picked.length, 1)
        compare(picked[0].text, String(dialog.chosen.getDate()))
        // Days of the months around are dimmed.
        for (const cell of cells)
            compare(cell.opacity, cell.month === grid.month ? 1 : 0.4)
    }

    function test_dayAndTimeMoveTheChosenTime() {
        const dialog = openDialog()
        const before = dialog.chosen
        const grid = findChild(dialog.contentItem, "reminderMonth")
        const cell = dayCells(grid).find(c => c.month === grid.month && c.day === 15)
        verify(cell)
        mouseClick(cell)
        compare(dialog.chosen.getDate(), 15)
        compare(dialog.chosen.getMonth(), grid.month)
        compare(dialog.chosen.getHours(), before.getHours())
        compare(dialog.chosen.getMinutes(), before.getMinutes())
        verify(cell.picked)

        dialog.withTime(7, 5)
        compare(dialog.chosen.getDate(), 15)
        compare(dialog.chosen.getHours(), 7)
        compare(findChild(dialog.contentItem, "reminderHours").value, 7)
        compare(findChild(dialog.contentItem, "reminderMinutes").value, 5)
        compare(findChild(dialog.contentItem, "reminderChosen").text, S.formatDate(dialog.chosen, "yMMMEd+jm", "en"))
    }

    function test_twoDigitsInTheLanguagesDigits_data() {
        return [{ tag: "en", lang: "en", value: 5, text: "05" }, { tag: "en 42", lang: "en", value: 42, text: "42" },
                { tag: "ar", lang: "ar", value: 5, text: "٠٥" }]
    }
    function test_twoDigitsInTheLanguagesDigits(data) {
        S.languageCode = data.lang
        const dialog = createTemporaryObject(dialogComponent, testCase)
        compare(dialog.twoDigits(data.value), data.text)
    }
}
