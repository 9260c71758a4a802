import QtQuick
import QtQuick.Controls
import TavrixNotes

// The queue of changes waiting for the server, pushed over the shell: send it now, retry or drop one
// operation, clear it. The list is read when the page loads it (first frame, refresh, pull, F5, Retry and
// after every action); the count, the controller's last error and the countdowns follow the controller.
Page {
    id: page
    property NotesController notesController
    readonly property alias model: ops
    readonly property bool popupOpen: clearDialog.visible || opMenu.visible
    signal closeRequested()

    SyncOpsModel {
        id: ops
        controller: page.notesController
        onSyncFinished: pending => {
            if (page.visible)
                notice.show(pending !== 0 ? S.pendingOperations(pending) : S.syncComplete, Theme.primary)
        }
    }

    // The first read, once the page is shown.
    Timer { interval: 0; running: true; onTriggered: ops.load() }
    focus: true
    Keys.onEscapePressed: if (!popupOpen) page.closeRequested()
    Shortcut { sequences: ["F5", "Ctrl+R"]; enabled: page.visible && !ops.loading; onActivated: ops.load() }

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        height: 60
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ToolButton {
                id: backButton
                objectName: "backButton"
                FocusRing { shown: parent.visualFocus; radius: height / 2 }
                AppToolTip { visible: backButton.hovered; text: S.cancel }
                onClicked: page.closeRequested()
                contentItem: MaterialIcon {
                    glyph: "arrow_back"
                    color: Theme.text
                    LayoutMirroring.enabled: false
                    rotation: S.rightToLeft ? 180 : 0
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: S.sync
                color: Theme.text
                font: Theme.titleLarge
            }
        }
        ToolButton {
            id: refreshButton
            objectName: "refreshButton"
            FocusRing { shown: parent.visualFocus; radius: height / 2 }
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            enabled: !ops.loading
            onClicked: ops.load()
            AppToolTip { visible: refreshButton.hovered; text: S.refresh }
            contentItem: MaterialIcon { glyph: "refresh"; color: Theme.text; opacity: refreshButton.enabled ? 1 : 0.4 }
        }
    }

    component GlyphButton: AppButton {
        id: button
        property string glyph
        contentItem: Row {
            spacing: 8
            MaterialIcon { anchors.verticalCenter: parent.verticalCenter; glyph: button.glyph; size: 20; color: button.foreground }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.foreground
            }
        }
    }

    SyncOpsList {
        id: list
        objectName: "opsList"
        queue: ops
        onMenuRequested: (index, button) => opMenu.openFor(index, button)
        onClearRequested: clearDialog.open()
        anchors.fill: parent
        anchors.margins: 12
        // While loading or after a failed read, no cards.
        model: ops.loading || ops.loadError !== "" ? null : ops
        spacing: 8
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY - originY < -80 && !ops.loading) ops.load()

        BusyIndicator {
            // Pulled far enough to load again.
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 32; height: 32
            visible: list.contentY - list.originY < -40
            running: visible
        }

        header: Column {
            id: head
            readonly property SyncOpsModel ops: (ListView.view as SyncOpsList).queue
            width: ListView.view.width
            // 1. The count and SYNC NOW.
            AppCard {
                width: parent.width
                height: headerBody.height + 2 * padding
                padding: 16
                Item {
                    id: headerBody
                    width: parent.width
                    height: Math.max(titles.implicitHeight, syncButton.implicitHeight)
                    Column {
                        id: titles
                        anchors.left: parent.left
                        anchors.right: syncButton.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Label {
                            width: parent.width
                            text: S.pendingOpsTitle
                            color: Theme.text
                            font: Theme.titleMedium
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            objectName: "opsCount"
                            width: parent.width
                            text: S.opsCount(head.ops.pendingCount)
                            color: Theme.textMuted
                            font: Theme.bodyMedium
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    GlyphButton {
                        id: syncButton
                        objectName: "syncNowButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: "sync"
                        text: S.syncNow
                        enabled: head.ops.pendingCount !== 0 && !head.ops.busy
                        onClicked: head.ops.syncNow()
                    }
                }
            }
            Item { width: 1; height: 10 }
            // 2. Conflict copies: the notes holding this device's text where another device changed the same place.
            AppCard {
                objectName: "conflictCopiesCard"
                visible: head.ops.conflictTitles.length > 0
                width: parent.width
                height: visible ? conflictColumn.implicitHeight + 2 * padding : 0
                padding: 16
                Column {
                    id: conflictColumn
                    width: parent.width
                    spacing: 4
                    Label {
                        width: parent.width
                        text: S.conflictCopiesTitle
                        color: Theme.text
                        font: Theme.titleMedium
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        width: parent.width
                        text: S.conflictCopiesHint
                        color: Theme.textMuted
                        font: Theme.bodyMedium
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        model: head.ops.conflictTitles
                        AppButton {
                            required property string modelData
                            required property int index
                            objectName: "conflictCopy"
                            anchors.left: parent.left
                            variant: "text"
                            text: modelData
                            Accessible.name: modelData
                            onClicked: App.requestOpenNote(head.ops.conflictNoteId(index))
                        }
                    }
                }
            }
            Item { width: 1; height: visible ? 10 : 0; visible: head.ops.conflictTitles.length > 0 }
            // 3. The queue could not be read.
            Rectangle {
                objectName: "loadErrorCard"
                visible: head.ops.loadError !== ""
                width: parent.width
                height: visible ? errorColumn.implicitHeight + 32 : 0
                radius: 16
                color: Theme.tone(Theme.error, 0.35 * 0.35)
                Column {
                    id: errorColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    Row {
                        spacing: 8
                        MaterialIcon { glyph: "warning"; color: Theme.error; size: 22 }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: S.failedToLoadSyncList
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.weight: 800
                        }
                    }
                    Item { width: 1; height: 8 }
                    TextEdit {
                        objectName: "loadErrorText"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        text: head.ops.loadError
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        wrapMode: TextEdit.Wrap
                    }
                    Item { width: 1; height: 12 }
                    GlyphButton {
                        objectName: "retryLoadButton"
                        variant: "outlined"
                        glyph: "refresh"
                        text: S.retry
                        onClicked: head.ops.load()
                    }
                }
            }
            // 4. Loading, or nothing queued.
            Item {
                visible: head.ops.loading
                width: parent.width
                height: visible ? 48 + 48 : 0
                BusyIndicator { objectName: "loadingRing"; anchors.horizontalCenter: parent.horizontalCenter; y: 48; running: parent.visible }
            }
            Item {
                visible: !head.ops.loading && head.ops.loadError === "" && head.ops.count === 0
                width: parent.width
                height: visible ? 48 + noPending.implicitHeight : 0
                Label {
                    id: noPending
                    objectName: "noPendingText"
                    y: 48
                    width: parent.width
                    text: S.noPendingOperations
                    color: Theme.textMuted
                    font: Theme.bodyMedium
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }

        delegate: AppCard {
            id: card
            required property int index
            required property string glyph
            required property string heading
            required property string subtitle
            objectName: "opCard" + index
            width: ListView.view.width
            height: cardBody.height + 2 * padding
            padding: 12
            Item {
                id: cardBody
                width: parent.width
                height: Math.max(48, texts.implicitHeight)
                MaterialIcon {
                    id: kindGlyph
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.topMargin: 4
                    glyph: card.glyph
                    color: Theme.primary
                }
                Column {
                    id: texts
                    anchors.left: kindGlyph.right
                    anchors.leftMargin: 16
                    anchors.right: menuButton.left
                    anchors.rightMargin: 8
                    spacing: 4
                    Label {
                        width: parent.width
                        text: card.heading
                        color: Theme.text
                        font: Theme.titleSmall
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        objectName: "opLines"
                        width: parent.width
                        text: card.subtitle
                        color: Theme.textMuted
                        font: Theme.bodySmall
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                ToolButton {
                    id: menuButton
                    objectName: "opMenuButton"
                    FocusRing { shown: parent.visualFocus; radius: height / 2 }
                    anchors.right: parent.right
                    anchors.top: parent.top
                    AppToolTip { visible: menuButton.hovered; text: S.more }
                    contentItem: MaterialIcon { glyph: "more_vert"; color: Theme.text }
                    onClicked: (card.ListView.view as SyncOpsList).menuRequested(card.index, menuButton)
                }
            }
        }

        footer: Column {
            id: foot
            readonly property SyncOpsModel ops: (ListView.view as SyncOpsList).queue
            width: ListView.view.width
            Item { width: 1; height: 6 }
            GlyphButton {
                objectName: "clearQueueButton"
                visible: foot.ops.pendingCount > 0
                variant: "text"
                glyph: "delete_sweep"
                text: S.clearQueue
                onClicked: (foot.ListView.view as SyncOpsList).clearRequested()
            }
            Label {
                objectName: "lastErrorText"
                visible: foot.ops.lastError !== ""
                width: parent.width
                padding: 12
                text: foot.ops.lastError
                color: Theme.error
                font: Theme.bodyMedium
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    AppMenu {
        id: opMenu
        objectName: "opMenu"
        property int row: -1
        function openFor(row: int, anchorItem: Item) {
            opMenu.row = row
            opMenu.parent = anchorItem
            opMenu.popup(anchorItem, 0, anchorItem.height)
        }
        AppMenuItem {
            objectName: "menuRetry"
            glyph: "refresh"
            text: S.retry
            onTriggered: ops.retry(opMenu.row)
        }
        AppMenuItem {
            objectName: "menuRemove"
            glyph: "delete"
            tint: Theme.error
            text: S.removeFromList
            onTriggered: ops.remove(opMenu.row)
        }
    }

    AppDialog {
        id: clearDialog
        objectName: "clearQueueDialog"
        parent: Overlay.overlay
        title: S.clearQueue
        text: S.clearQueueConfirm
        onAboutToShow: ops.holdForClearing()
        footer: DialogActions {
            AppButton { objectName: "cancelButton"; variant: "text"; text: S.cancel; onClicked: clearDialog.reject() }
            AppButton { objectName: "confirmButton"; text: S.clearQueue; onClicked: clearDialog.accept() }
        }
        onAccepted: ops.clearHeld()
    }

    NoteNotice { id: notice }
}
