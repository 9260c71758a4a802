import QtQuick
import QtQuick.Controls
import TavrixNotes

// Asks for a category's name and glyph. Add does nothing while the name is empty.
AppDialog {
    id: dialog
    property string chosenIcon: "category"
    readonly property alias name: nameField.text
    signal create(string name, string icon)

    function add() {
        if (nameField.text.length === 0) {
            nameField.forceActiveFocus()  // the keys go back to the empty name
            return
        }
        dialog.create(nameField.text, dialog.chosenIcon)
        dialog.close()
    }

    title: S.newCategory
    width: Math.min(420, parent ? parent.width - 32 : 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: {
        nameField.text = ""
        chosenIcon = "category"
    }
    // The name field takes the keys at once.
    focus: true
    onOpened: nameField.forceActiveFocus()


    contentItem: Column {
        spacing: 12
        AppTextField {
            id: nameField
            objectName: "categoryNameField"
            width: parent.width
            label: S.categoryName
            iconName: "category"
            Keys.onReturnPressed: dialog.add()
            Keys.onEnterPressed: dialog.add()
        }
        Text { text: S.selectIcon; color: Theme.textMuted; font: Theme.labelMedium }
        CategoryIconFlow {
            width: parent.width
            spacing: 8
            chosenIcon: dialog.chosenIcon
            onIconClicked: (icon, keyFocus) => {
                dialog.chosenIcon = icon
                if (!keyFocus)
                    nameField.forceActiveFocus()
            }
            onAddRequested: dialog.add()
            Repeater {
                model: NoteStyle.newCategoryIcons()
                // A click chooses the glyph and leaves the keys with the name field, so Enter still adds.
                ToolButton {
                    id: iconButton
                    required property string modelData
                    readonly property bool chosen: (parent as CategoryIconFlow) !== null && (parent as CategoryIconFlow).chosenIcon === modelData
                    objectName: "icon-" + modelData
                    focusPolicy: Qt.TabFocus
                    contentItem: MaterialIcon { glyph: iconButton.modelData; color: iconButton.chosen ? Theme.secondary : Theme.text }
                    background: Rectangle {
                        radius: 10
                        color: iconButton.chosen ? Theme.tone(Theme.secondary, 0.16) : "transparent"
                        border.width: iconButton.chosen ? 1 : 0
                        border.color: Theme.tone(Theme.secondary, 0.6)
                    }
                    FocusRing { shown: iconButton.visualFocus }
                    onClicked: (parent as CategoryIconFlow).iconClicked(modelData, visualFocus)
                    Keys.onReturnPressed: (parent as CategoryIconFlow).addRequested()
                    Keys.onEnterPressed: (parent as CategoryIconFlow).addRequested()
                }
            }
        }
    }

    footer: DialogActions {
        AppButton { variant: "text"; text: S.cancel; onClicked: dialog.reject() }
        AppButton { objectName: "addButton"; text: S.add; onClicked: dialog.add() }
    }
}
