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
        if (nameField.text.length === 0)
            return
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
        TextField {
            id: nameField
            objectName: "categoryNameField"
            width: parent.width
            placeholderText: S.categoryName
            color: Theme.text
            font: Theme.bodyLarge
        }
        Text { text: S.selectIcon; color: Theme.textMuted; font: Theme.labelMedium }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: NoteStyle.newCategoryIcons()
                ToolButton {
                    required property string modelData
                    objectName: "icon-" + modelData
                    contentItem: MaterialIcon { glyph: modelData; color: Theme.text }
                    onClicked: dialog.chosenIcon = modelData
                }
            }
        }
    }

    footer: DialogActions {
        AppButton { variant: "text"; text: S.cancel; onClicked: dialog.reject() }
        AppButton { objectName: "addButton"; text: S.add; onClicked: dialog.add() }
    }
}
