import QtQuick
import QtQuick.Controls
import TavrixNotes

// The options of one note: pin, favourite, archive and delete. Each entry closes the sheet first.
// The pin and favourite states shown are those of the moment it opened.
// Other pages give their own rows ({action, glyph, text, danger, dividerBefore, outlined}) and get
// `chosen` with the row's action instead.
Drawer {
    id: sheet
    property double noteId: 0
    property bool wasPinned: false
    property bool wasFavorite: false
    property var rows: null
    readonly property bool ownRows: rows !== null && rows !== undefined
    signal chosen(string action)
    signal pinChosen()
    signal favoriteChosen()
    signal archiveChosen()
    signal deleteChosen()

    // host: the page that opened the sheet; on a wide window the sheet stays over it (not over the
    // sidebar) and no wider than 560.
    property Item host: null
    readonly property real hostX: host && parent ? host.mapToItem(parent, 0, 0).x : 0
    readonly property real hostWidth: host ? host.width : (parent ? parent.width : 400)

    edge: Qt.BottomEdge
    width: Math.min(hostWidth, 560)
    x: hostX + (hostWidth - width) / 2
    Overlay.modal: AppSheetScrim { }
    height: entries.implicitHeight + 48
    background: AppSheetBackground { radius: 24 }

    component Entry: ItemDelegate {
        id: entry
        property string glyph
        property color tint: Theme.text
        width: parent ? parent.width : 0
        height: 56
        contentItem: Row {
            spacing: 16
            MaterialIcon { anchors.verticalCenter: parent.verticalCenter; glyph: entry.glyph; color: entry.tint }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                color: entry.tint
                font: Theme.bodyLarge
            }
        }
    }

    Column {
        id: entries
        anchors.fill: parent
        anchors.topMargin: 12
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40; height: 4; radius: 2
            color: Theme.tone(Theme.textMuted, 0.30)
        }
        Item { width: 1; height: 12 }
        Repeater {
            model: sheet.ownRows ? sheet.rows : []
            Column {
                id: given
                required property var modelData
                width: parent ? parent.width : 0
                Rectangle { visible: given.modelData.dividerBefore; width: parent.width; height: 1; color: Theme.divider }
                Entry {
                    objectName: "option_" + given.modelData.action
                    glyph: given.modelData.glyph
                    tint: given.modelData.danger ? Theme.error : given.modelData.outlined ? Theme.textMuted : Theme.text
                    text: given.modelData.text
                    onClicked: { sheet.close(); sheet.chosen(given.modelData.action) }
                }
            }
        }
        Entry {
            visible: !sheet.ownRows
            objectName: "optionPin"
            glyph: "push_pin"
            text: sheet.wasPinned ? S.removePin : S.addPin
            onClicked: { sheet.close(); sheet.pinChosen() }
        }
        Entry {
            visible: !sheet.ownRows
            objectName: "optionFavorite"
            glyph: sheet.wasFavorite ? "star" : "star_border"
            text: sheet.wasFavorite ? S.removeFromFavorites : S.addToFavorites
            onClicked: { sheet.close(); sheet.favoriteChosen() }
        }
        Entry {
            visible: !sheet.ownRows
            objectName: "optionArchive"
            glyph: "archive"
            text: S.archiveNote
            onClicked: { sheet.close(); sheet.archiveChosen() }
        }
        Rectangle { visible: !sheet.ownRows; width: parent.width; height: 1; color: Theme.divider }
        Entry {
            visible: !sheet.ownRows
            objectName: "optionDelete"
            glyph: "delete"
            tint: Theme.error
            text: S.delete
            onClicked: { sheet.close(); sheet.deleteChosen() }
        }
    }
}
