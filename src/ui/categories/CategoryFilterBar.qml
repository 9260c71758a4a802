import QtQuick
import TavrixNotes

// The row of filter chips above the notes: All, then each built-in category that has notes.
// categorySelected gets a category id, or "" for every note.
// (selectedCategoryId, categoryCounts, total and categorySelected are CategoryChipList's.)
CategoryChipList {
    id: bar

    height: 56
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    leftMargin: 16
    rightMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    model: RowsModel {
        roles: ["categoryId=id", "icon", "localizedName", "tint=color"]
        rows: (S.languageCode, [{ id: "", icon: "grid_view", localizedName: S.all, color: Theme.primary }]
               .concat(NoteStyle.defaultCategories().filter(c => (bar.categoryCounts[c.id] || 0) > 0)))
    }

    delegate: Rectangle {
        id: chip
        required property string categoryId
        required property string icon
        required property string localizedName
        required property color tint
        required property int index
        readonly property bool isAll: categoryId === ""
        readonly property bool selected: isAll ? (ListView.view as CategoryChipList).selectedCategoryId === "" : categoryId === (ListView.view as CategoryChipList).selectedCategoryId
        readonly property int count: isAll ? (ListView.view as CategoryChipList).total : ((ListView.view as CategoryChipList).categoryCounts[categoryId] || 0)

        objectName: "chip-" + (isAll ? "all" : categoryId)
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 36
        width: row.implicitWidth + 24
        radius: Theme.chipRadius
        color: isAll ? (selected ? Theme.chipSelected : Theme.tone(Theme.primary, 0.08))
                     : Theme.tone(tint, selected ? 0.3 : 0.1)
        border.width: 1
        border.color: selected ? Theme.tone(isAll ? Theme.primary : tint, 0.6) : Theme.chipBorder

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !chip.isAll || !chip.selected
                glyph: chip.icon
                size: 16
                color: chip.selected ? Theme.textOnSecondaryContainer : (chip.isAll ? Theme.primary : chip.tint)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.localizedName + " (" + chip.count + ")"
                color: chip.selected ? Theme.textOnSecondaryContainer : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: chip.selected ? 800 : 600
            }
        }
        function choose(): void { (chip.ListView.view as CategoryChipList).categorySelected(chip.isAll || chip.selected ? "" : chip.categoryId) }
        // Reached with Tab; Space or Enter chooses, and the bar scrolls the chip into view.
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: chip.localizedName
        Keys.onSpacePressed: choose()
        Keys.onReturnPressed: choose()
        Keys.onEnterPressed: choose()
        onActiveFocusChanged: if (activeFocus) (chip.ListView.view as CategoryChipList).positionViewAtIndex(chip.index, ListView.Contain)
        FocusRing { shown: chip.activeFocus; radius: chip.radius + 2 }
        TapHandler {
            onTapped: chip.choose()
        }
    }
}
