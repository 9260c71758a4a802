import QtQuick
import QtQuick.Controls
import TavrixNotes

// Chooses a note's category among the built-in ones. picked gets the id, or "" for no category;
// closing with Cancel emits nothing.
AppDialog {
    id: picker
    property string selectedCategoryId
    signal picked(string categoryId)

    title: S.selectCategory
    width: Math.min(380, parent ? parent.width - 32 : 380)
    height: Math.min(560, parent ? parent.height - 64 : 560)
    standardButtons: Dialog.NoButton

    function choose(id: string) {
        picked(id)
        close()
    }


    contentItem: ListView {
        clip: true
        model: RowsModel {
            roles: ["categoryId=id", "categoryIcon=icon", "categoryColor=color", "name"]
            rows: (S.languageCode, [{ id: "", icon: "", color: Theme.textMuted, name: "" }].concat(NoteStyle.defaultCategories()))
        }
        delegate: ItemDelegate {
            id: row
            required property string categoryId
            required property string categoryIcon
            required property color categoryColor
            required property string name
            required property int index
            readonly property bool none: categoryId === ""
            readonly property bool chosen: none ? picker.selectedCategoryId === "" : categoryId === picker.selectedCategoryId
            objectName: "pick-" + (none ? "none" : categoryId)
            width: ListView.view.width
            onClicked: picker.choose(categoryId)
            contentItem: Row {
                spacing: 12
                Rectangle {
                    width: 36; height: 36; radius: 18
                    color: row.none ? Theme.tone(Theme.textMuted, 0.2) : Theme.tone(row.categoryColor, 0.2)
                    MaterialIcon {
                        anchors.centerIn: parent
                        glyph: row.none ? "close" : row.categoryIcon
                        size: 20
                        color: row.none ? Theme.textMuted : row.categoryColor
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - 36 - 36 - 24 - row.leftPadding - row.rightPadding
                    text: row.none ? S.uncategorized : row.name
                    color: Theme.text
                    font: Theme.bodyLarge
                    elide: Text.ElideRight
                }
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.chosen
                    glyph: "check"
                    size: 20
                    color: Theme.primary
                }
            }
            Rectangle {
                visible: row.none
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
    }

    footer: DialogActions {
        AppButton { variant: "text"; text: S.cancel; onClicked: picker.reject() }
    }
}
