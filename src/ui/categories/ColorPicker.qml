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
        Repeater {
            model: RowsModel { roles: ["key", "light", "dark"]; rows: NoteStyle.colorOptions() }
            Rectangle {
                id: cell
                required property string key
                required property color light
                required property color dark
                readonly property bool chosen: key !== "" && key === picker.selectedColor
                objectName: "color-" + (key || "default")
                width: (parent.width - 4 * 8) / 5   // five to a row, 8 apart
                height: width
                radius: 8
                color: Theme.dark ? dark : light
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
                        picker.picked(cell.key)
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
