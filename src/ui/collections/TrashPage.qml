import QtQuick
import QtQuick.Controls
import TavrixNotes

// The trashed notes: restore them or delete them for good. They are not opened from here.
// Below them, the notes deleted for good whose versions are still kept: each can come back as a new note.
CollectionSurface {
    id: trash
    kind: CollectionActions.Trash
    pageTitle: S.trash
    emptyGlyph: "delete"
    emptyTitle: S.trashEmpty

    DeletedHistoryModel {
        id: deletedHistory
        notesController: trash.notesController
        active: trash.visible
        onRestoredAsNew: ok => {
            if (trash.visible)
                trashNotice.show(ok ? S.restoredAsNewNote : S.noteSaveFailed, ok ? Theme.primary : Theme.error)
        }
    }
    NoteNotice { id: trashNotice }

    footer: Rectangle {
        objectName: "deletedWithHistory"
        visible: deletedHistory.count > 0
        height: visible ? Math.min(deletedColumn.implicitHeight, 260) + 24 : 0
        color: Theme.tone(Theme.surfaceContainerHighest, 0.72)
        border.width: 1
        border.color: Theme.divider
        Column {
            id: deletedColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            Text {
                objectName: "deletedWithHistoryTitle"
                width: parent.width
                text: S.deletedWithHistory
                color: Theme.text
                font: Theme.titleSmall
                horizontalAlignment: Text.AlignLeft
            }
            ListView {
                id: deletedList
                width: parent.width
                height: Math.min(contentHeight, 220)
                clip: true
                model: deletedHistory
                boundsBehavior: Flickable.StopAtBounds
                delegate: Item {
                    id: entry
                    required property int index
                    required property string title
                    required property string keptUntilText
                    width: ListView.view.width
                    height: 52
                    Column {
                        anchors.left: parent.left
                        anchors.right: restoreButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: entry.title
                            color: Theme.text
                            font: Theme.bodyLarge
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            width: parent.width
                            text: entry.keptUntilText
                            color: Theme.textMuted
                            font: Theme.bodySmall
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    AppButton {
                        id: restoreButton
                        objectName: "restoreAsNew_" + entry.index
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        variant: "text"
                        text: S.restoreAsNewNote
                        Accessible.name: S.restoreAsNewNote + ": " + entry.title
                        onClicked: deletedHistory.restoreAsNew(entry.index)
                    }
                }
            }
        }
    }
}
