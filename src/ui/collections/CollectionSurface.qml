import QtQuick
import QtQuick.Controls
import TavrixNotes

// The archive, favourites and trash pages: one surface that the page fills with its kind, texts and
// dialog wording. The kind decides the notes, the grid columns, the options sheet's rows and what taps and
// swipes do (the trash opens no note: a tap or a start swipe gives its options, an end swipe deletes for
// good after asking). Keys: arrows move, Enter opens (the trash: options), Delete trashes (the trash:
// permanent delete), both asking first; Escape closes sheets and dialogs.
// The shell opens the editor on openNote and reports back with editorClosed.
Page {
    id: page

    property NotesController notesController
    property ViewPreferencesController viewPreferences
    property alias kind: actions.kind
    property string pageTitle
    // The header card with the count (favourites).
    property bool showHeader: false
    property string headerTitle
    property string headerSubtitle
    // The empty state.
    property string emptyGlyph
    property real emptyGlyphSize: 64
    property real emptyGlyphOpacity: 1
    property int emptyTopSpace: 120
    property string emptyTitle
    property string emptySubtitle
    property real washBottom: 0.75
    // The move-to-trash question and its failure notice.
    property string trashDialogTitle: S.moveToTrash
    // The key of the question's text, given the note's title.
    property string trashDialogTextKey: "deleteCategoryConfirm"
    property string trashConfirmText: S.moveToTrash
    property bool trashConfirmRed: true
    property string trashFailedText: S.noteDeleteFailed

    readonly property bool isTrash: kind === CollectionActions.Trash
    readonly property bool gridMode: viewPreferences ? viewPreferences.isGrid : false
    readonly property alias model: notesModel
    readonly property Item notesView: gridMode ? gridView : listView
    readonly property int columns: actions.columns(Window.window ? Window.window.width : width)
    readonly property int gap: kind === CollectionActions.Favorites ? 8 : 4
    readonly property int sidePadding: kind === CollectionActions.Favorites ? 12 : 8
    readonly property int endSpace: kind === CollectionActions.Favorites ? 96 : 8
    property bool keyNavigating: false
    // Set while the page itself gives the notes the focus: no mark then.
    property bool quietFocus: false

    signal openNote(var noteId)

    function editorClosed(saved: bool, wasNew: bool) {
        if (saved && page.visible)
            notice.show(S.noteUpdated, "#06B6D4")
    }
    function tapNote(noteId: double) {
        if (isTrash)
            openOptions(noteId)
        else
            openNote(noteId)
    }
    function openOptions(noteId: double) {
        options.noteId = noteId
        options.rows = actions.optionRows(noteId)
        options.open()
    }
    // The move-to-trash flow, or in the trash the permanent-delete flow: both ask first.
    function askDelete(noteId: double) {
        if (isTrash) {
            permanentDialog.noteId = noteId
            permanentDialog.noteTitle = actions.noteTitle(noteId)
            permanentDialog.open()
        } else {
            trashDialog.noteId = noteId
            trashDialog.noteTitle = actions.noteTitle(noteId)
            trashDialog.open()
        }
    }
    function choose(action: string, noteId: double) {
        switch (action) {
        case "edit": openNote(noteId); break
        case "pin": actions.togglePin(noteId); break
        case "favorite": actions.toggleFavorite(noteId); break
        case "unarchive": actions.toggleArchive(noteId); break
        case "category":
            categoryPicker.noteId = noteId
            categoryPicker.selectedCategoryId = actions.categoryOf(noteId)
            categoryPicker.open()
            break
        case "color":
            colorPicker.noteId = noteId
            colorPicker.selectedColor = actions.colorOf(noteId)
            colorPicker.open()
            break
        case "trash":
        case "delete":
            askDelete(noteId)
            break
        case "restore": actions.restore(noteId); break
        }
    }
    function focusNotes() { quietFocus = true; notesView.forceActiveFocus(); quietFocus = false }
    // The options sheet's entries as a context menu: right click, the Menu key or Shift+F10.
    function openContextMenu(noteId: double, item: Item, x: var, y: var) {
        contextMenu.openFor(noteId, actions.optionRows(noteId), item, x, y)
    }
    function isMenuKey(event: KeyEvent): bool {
        return event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
    }
    // Gives a view the notes or none. Qt 6.4 keeps a view's pooled delegates across a change of its model and
    // refreshes only their index when it reuses them, so the pool is emptied first (see NotesPage).
    function showModel(view: var, model: NoteListModel) {
        if (view.model === model)
            return
        view.reuseItems = false
        view.model = model
        view.reuseItems = true
    }
    onVisibleChanged: if (visible) focusNotes()
    onGridModeChanged: if (visible) focusNotes()
    Component.onCompleted: if (visible) focusNotes()

    CollectionActions {
        id: actions
        controller: page.notesController
        onMovedToTrash: (ok, noteId) => {
            if (!page.visible)
                return
            if (ok)
                notice.showWithAction(S.noteMovedToTrash, Theme.orange, S.undo, () => actions.restore(noteId))
            else
                notice.show(page.trashFailedText, Theme.error)
        }
        onRestored: if (page.visible) notice.show(S.noteRestored, Theme.primary)
        onPermanentlyDeleted: ok => { if (page.visible) notice.show(ok ? S.notePermanentlyDeleted : S.noteDeleteFailed, ok ? Theme.primary : Theme.error) }
    }
    NoteListModel { id: notesModel; controller: page.notesController; collection: actions.collection }
    Timer {
        interval: 60000
        repeat: true
        running: page.visible
        onTriggered: notesModel.refreshDates()
    }

    background: Rectangle {
        color: Theme.background
        Image {
            anchors.fill: parent
            source: "qrc:/assets/backgrounds/tavrix_bg.png"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.16
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.tone(Theme.surface, 0.1) }
                GradientStop { position: 1; color: Theme.tone(Theme.surface, page.washBottom) }
            }
        }
    }

    header: ToolBar {
        background: null
        height: 60
        Label {
            objectName: "pageTitle"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.pageTitle
            color: Theme.text
            font: Theme.titleLarge
        }
        ToolButton {
            id: viewSwitch
            objectName: "viewSwitch"
            Accessible.name: page.gridMode ? S.listView : S.gridView
            FocusRing { shown: parent.visualFocus; radius: height / 2 }
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (page.viewPreferences) page.viewPreferences.toggle()
            AppToolTip { visible: viewSwitch.hovered; text: page.gridMode ? S.listView : S.gridView }
            contentItem: MaterialIcon { glyph: page.gridMode ? "view_list" : "grid_view"; color: Theme.text }
        }
    }

    // The favourites' header: star, title, subtitle and the count.
    Rectangle {
        id: collectionHeader
        objectName: "collectionHeader"
        visible: page.showHeader
        x: 12
        y: 8
        width: parent.width - 24
        height: visible ? headerRow.implicitHeight + 28 : 0
        radius: 16
        color: Theme.tone(Theme.surfaceContainerHighest, 0.72)
        border.width: 1
        border.color: Theme.tone(Theme.orange, 0.25)
        Row {
            id: headerRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            spacing: 12
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 44; height: 44; radius: 22
                color: Theme.tone(Theme.orange, 0.14)
                MaterialIcon { anchors.centerIn: parent; glyph: "star"; color: Theme.orange }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44 - countLabel.width - 24
                spacing: 2
                Text {
                    width: parent.width
                    text: page.headerTitle
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: 900
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    width: parent.width
                    text: page.headerSubtitle
                    color: Theme.textMuted
                    font: Theme.bodySmall
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
            Text {
                id: countLabel
                objectName: "headerCount"
                anchors.verticalCenter: parent.verticalCenter
                text: notesModel.count
                color: Theme.orange
                font.family: Theme.fontFamily
                font.pixelSize: 30
                font.weight: 900
            }
        }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: page.showHeader ? collectionHeader.height + 20 : 0
        clip: true

        // The empty state, always scrollable.
        Flickable {
            id: emptyState
            objectName: "emptyState"
            anchors.fill: parent
            visible: notesModel.count === 0
            z: 1
            contentWidth: width
            contentHeight: Math.max(height + 1, emptyColumn.implicitHeight + page.emptyTopSpace)
            boundsBehavior: Flickable.DragOverBounds
            Column {
                id: emptyColumn
                y: page.emptyTopSpace
                width: emptyState.width
                MaterialIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: page.emptyGlyph
                    size: page.emptyGlyphSize
                    color: page.showHeader ? Theme.text : Theme.textMuted
                    opacity: page.emptyGlyphOpacity
                }
                Item { width: 1; height: page.showHeader ? 14 : 16 }
                Text {
                    objectName: "emptyTitle"
                    x: 32
                    width: parent.width - 64
                    horizontalAlignment: Text.AlignHCenter
                    text: page.emptyTitle
                    color: page.showHeader ? Theme.text : Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    font.weight: page.showHeader ? 900 : 400
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 6; visible: page.emptySubtitle !== "" }
                Text {
                    objectName: "emptySubtitle"
                    visible: page.emptySubtitle !== ""
                    x: 32
                    width: parent.width - 64
                    horizontalAlignment: Text.AlignHCenter
                    text: page.emptySubtitle
                    color: Theme.textMuted
                    font: Theme.bodyMedium
                    wrapMode: Text.Wrap
                }
            }
        }

        NoteCardList {
            id: listView
            isTrash: page.isTrash
            keyNavigating: page.keyNavigating
            onNoteTapped: noteId => page.tapNote(noteId)
            onPinRequested: noteId => page.isTrash ? page.openOptions(noteId) : actions.togglePin(noteId)
            onDeleteRequested: noteId => page.askDelete(noteId)
            onMenuRequested: (noteId, item, x, y) => page.openContextMenu(noteId, item, x, y)
            objectName: "notesList"
            anchors.fill: parent
            visible: !page.gridMode
            focus: !page.gridMode
            readonly property NoteListModel shownModel: page.gridMode ? null : notesModel
            onShownModelChanged: page.showModel(listView, shownModel)
            Component.onCompleted: page.showModel(listView, shownModel)
            reuseItems: true
            leftMargin: page.kind === CollectionActions.Favorites ? 12 : 0
            rightMargin: leftMargin
            footerSpace: page.endSpace
            footer: Item { width: 1; height: (ListView.view as NoteCardList).footerSpace }
            boundsBehavior: Flickable.DragOverBounds
            cacheBuffer: 600
            keyNavigationEnabled: true
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus && !page.quietFocus) page.keyNavigating = true
            highlightFollowsCurrentItem: false
            Keys.onReturnPressed: if (currentIndex >= 0) page.tapNote(notesModel.idAt(currentIndex))
            Keys.onEnterPressed: if (currentIndex >= 0) page.tapNote(notesModel.idAt(currentIndex))
            Keys.onDeletePressed: if (currentIndex >= 0) page.askDelete(notesModel.idAt(currentIndex))
            Keys.onPressed: event => {
                page.keyNavigating = true
                if (page.isMenuKey(event) && currentItem) {
                    page.openContextMenu(notesModel.idAt(currentIndex), currentItem)
                    event.accepted = true
                    return
                }
                event.accepted = false
            }
            onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: NoteListCard {
                id: listCard
                required colorKey
                required categoryId
                width: (ListView.view as NoteCardList).width - (ListView.view as NoteCardList).leftMargin
                       - (ListView.view as NoteCardList).rightMargin
                current: ListView.isCurrentItem && (ListView.view as NoteCardList).activeFocus
                         && (ListView.view as NoteCardList).keyNavigating
                startSwipeGlyph: (ListView.view as NoteCardList).isTrash ? "more_horiz" : "push_pin"
                startSwipeLabel: (ListView.view as NoteCardList).isTrash ? S.more : (isPinned ? S.removePin : S.addPin)
                endSwipeGlyph: (ListView.view as NoteCardList).isTrash ? "delete_forever" : "delete"
                endSwipeLabel: (ListView.view as NoteCardList).isTrash ? S.permanentlyDeleteConfirm : S.moveToTrash
                onTapped: (ListView.view as NoteCardList).noteTapped(noteId)
                onPinRequested: (ListView.view as NoteCardList).pinRequested(noteId)
                onDeleteRequested: (ListView.view as NoteCardList).deleteRequested(noteId)
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => (listCard.ListView.view as NoteCardList).menuRequested(listCard.noteId, listCard, eventPoint.position.x, eventPoint.position.y)
                }
            }
        }

        NoteCardGrid {
            id: gridView
            keyNavigating: page.keyNavigating
            onNoteTapped: noteId => page.tapNote(noteId)
            onOptionsRequested: noteId => page.openOptions(noteId)
            onMenuRequested: (noteId, item, x, y) => page.openContextMenu(noteId, item, x, y)
            objectName: "notesGrid"
            readonly property int columns: page.columns
            tileWidth: Math.max(1, (width - 2 * page.sidePadding - page.gap * (columns - 1)) / columns)
            anchors.fill: parent
            anchors.leftMargin: page.sidePadding
            anchors.topMargin: page.showHeader ? 0 : 8
            visible: page.gridMode
            focus: page.gridMode
            readonly property NoteListModel shownModel: page.gridMode ? notesModel : null
            onShownModelChanged: page.showModel(gridView, shownModel)
            Component.onCompleted: page.showModel(gridView, shownModel)
            reuseItems: true
            cellWidth: tileWidth + page.gap
            cellHeight: tileWidth / NoteStyle.tileAspectRatio + page.gap
            footerSpace: page.endSpace
            footer: Item { width: 1; height: (GridView.view as NoteCardGrid).footerSpace }
            boundsBehavior: Flickable.DragOverBounds
            cacheBuffer: 600
            keyNavigationEnabled: true
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus && !page.quietFocus) page.keyNavigating = true
            highlightFollowsCurrentItem: false
            Keys.onReturnPressed: if (currentIndex >= 0) page.tapNote(notesModel.idAt(currentIndex))
            Keys.onEnterPressed: if (currentIndex >= 0) page.tapNote(notesModel.idAt(currentIndex))
            Keys.onDeletePressed: if (currentIndex >= 0) page.askDelete(notesModel.idAt(currentIndex))
            Keys.onPressed: event => {
                page.keyNavigating = true
                if (page.isMenuKey(event) && currentItem) {
                    page.openContextMenu(notesModel.idAt(currentIndex), currentItem)
                    event.accepted = true
                    return
                }
                event.accepted = false
            }
            onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) positionViewAtIndex(currentIndex, GridView.Contain)
            delegate: NoteGridCard {
                id: gridCard
                required colorKey
                required categoryId
                width: (GridView.view as NoteCardGrid).tileWidth
                height: (GridView.view as NoteCardGrid).tileWidth / NoteStyle.tileAspectRatio
                current: GridView.isCurrentItem && (GridView.view as NoteCardGrid).activeFocus
                         && (GridView.view as NoteCardGrid).keyNavigating
                onTapped: (GridView.view as NoteCardGrid).noteTapped(noteId)
                onLongPressed: (GridView.view as NoteCardGrid).optionsRequested(noteId)
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => (gridCard.GridView.view as NoteCardGrid).menuRequested(gridCard.noteId, gridCard, eventPoint.position.x, eventPoint.position.y)
                }
            }
        }
    }

    NoteNotice { id: notice }

    NoteContextMenu {
        id: contextMenu
        onChosen: action => page.choose(action, noteId)
    }

    NoteOptionsSheet {
        id: options
        objectName: "optionsSheet"
        host: page
        onChosen: action => page.choose(action, noteId)
    }

    CategoryPicker {
        id: categoryPicker
        objectName: "categoryPicker"
        property var noteId: 0
        parent: Overlay.overlay
        onPicked: categoryId => { if (page.visible) actions.setCategory(noteId, categoryId) }
    }
    ColorPicker {
        id: colorPicker
        objectName: "colorPicker"
        property var noteId: 0
        parent: Overlay.overlay
        onPicked: colorKey => { if (page.visible) actions.setColor(noteId, colorKey) }
    }

    AppDialog {
        id: trashDialog
        objectName: "trashDialog"
        property var noteId: 0
        property string noteTitle
        parent: Overlay.overlay
        title: page.trashDialogTitle
        text: (S.languageCode, S[page.trashDialogTextKey](noteTitle))
        footer: DialogActions {
            AppButton { objectName: "cancelButton"; variant: "text"; text: S.cancel; onClicked: trashDialog.reject() }
            AppButton {
                objectName: "confirmButton"
                text: page.trashConfirmText
                tint: page.trashConfirmRed ? Theme.error : Theme.primary
                onClicked: trashDialog.accept()
            }
        }
        onAccepted: if (page.visible) actions.moveToTrash(noteId)
    }

    AppDialog {
        id: permanentDialog
        objectName: "permanentDeleteDialog"
        property var noteId: 0
        property string noteTitle
        parent: Overlay.overlay
        title: S.permanentlyDeleteConfirm
        text: S.permanentlyDeleteNoteConfirm(noteTitle)
        footer: DialogActions {
            AppButton { objectName: "cancelButton"; variant: "text"; text: S.cancel; onClicked: permanentDialog.reject() }
            AppButton {
                objectName: "confirmButton"
                text: S.permanentlyDeleteConfirm
                tint: Theme.error
                onClicked: permanentDialog.accept()
            }
        }
        onAccepted: if (page.visible) actions.permanentlyDelete(noteId)
    }
}
