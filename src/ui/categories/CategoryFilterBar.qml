import QtQuick
import TavrixNotes

// The row of filter chips above the notes: All, then each built-in category that has notes.
// categorySelected gets a category id, or "" for every note.
ListView {
    id: bar
    property string selectedCategoryId
    property var categoryCounts: ({})
    signal categorySelected(string categoryId)

    readonly property int total: {
        let sum = 0
        for (const key in categoryCounts)
            sum += categoryCounts[key]
        return sum
    }

    height: 56
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    leftMargin: 16
    rightMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    model: (S.languageCode, [{ id: "", icon: "grid_view", localizedName: S.all, color: Theme.primary }]
            .concat(NoteStyle.defaultCategories().filter(c => (bar.categoryCounts[c.id] || 0) > 0)))

    delegate: Rectangle {
        id: chip
        required property var modelData
        required property int index
        readonly property bool isAll: modelData.id === ""
        readonly property bool selected: isAll ? bar.selectedCategoryId === "" : modelData.id === bar.selectedCategoryId
        readonly property int count: isAll ? bar.total : (bar.categoryCounts[modelData.id] || 0)

        objectName: "chip-" + (isAll ? "all" : modelData.id)
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 36
        width: row.implicitWidth + 24
        radius: Theme.chipRadius
        color: isAll ? (selected ? Theme.chipSelected : Theme.tone(Theme.primary, 0.08))
                     : Theme.tone(modelData.color, selected ? 0.3 : 0.1)
        border.width: 1
        border.color: selected ? Theme.tone(isAll ? Theme.primary : modelData.color, 0.6) : Theme.chipBorder

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !chip.isAll || !chip.selected
                glyph: chip.modelData.icon
                size: 16
                color: chip.selected ? Theme.textOnSecondaryContainer : (chip.isAll ? Theme.primary : chip.modelData.color)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.modelData.localizedName + " (" + chip.count + ")"
                color: chip.selected ? Theme.textOnSecondaryContainer : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: chip.selected ? 800 : 600
            }
        }
        function choose() { bar.categorySelected(chip.isAll || chip.selected ? "" : chip.modelData.id) }
        // Reached with Tab; Space or Enter chooses, and the bar scrolls the chip into view.
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: chip.modelData.localizedName
        Keys.onSpacePressed: choose()
        Keys.onReturnPressed: choose()
        Keys.onEnterPressed: choose()
        onActiveFocusChanged: if (activeFocus) bar.positionViewAtIndex(chip.index, ListView.Contain)
        FocusRing { shown: chip.activeFocus; radius: chip.radius + 2 }
        TapHandler {
            onTapped: chip.choose()
        }
    }
}
