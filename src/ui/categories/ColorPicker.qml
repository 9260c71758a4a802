import QtQuick
import QtQuick.Controls
import TavrixNotes

// Chooses a note colour from the palette. picked gets the option's key ("" for the default colour, which
// callers take as no change); Cancel emits nothing.
AppDialog {
    id: picker
    property string selectedColor
    signal picked(string colorKey)

    title: S.selectColor
    width: Math.min(360, parent ? parent.width - 32 : 360)
    standardButtons: Dialog.NoButton


    contentItem: Grid {
        id: grid
        columns: 5
        spacing: 8
        readonly property real cell: (width - 4 * spacing) / 5
        Repeater {
            model: NoteStyle.colorOptions()
            Rectangle {
                id: cell
                required property var modelData
                readonly property bool chosen: modelData.key !== "" && modelData.key === picker.selectedColor
                objectName: "color-" + (modelData.key || "default")
                width: grid.cell
                height: grid.cell
                radius: 8
                color: Theme.dark ? modelData.dark : modelData.light
                border.width: chosen ? 3 : 1
                border.color: chosen ? Theme.primary : "#9E9E9E"
                MaterialIcon {
                    anchors.centerIn: parent
                    visible: cell.chosen
                    glyph: "check"
                    color: Theme.dark ? "white" : "black"
                }
                TapHandler {
                    onTapped: {
                        picker.picked(cell.modelData.key)
                        picker.close()
                    }
                }
            }
        }
    }

    footer: DialogActions {
        AppButton { variant: "text"; text: S.cancel; onClicked: picker.reject() }
    }
}
