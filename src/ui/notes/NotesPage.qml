import QtQuick
import QtQuick.Controls
import TavrixNotes

// The main working screen: title bar, search, category filter, three tabs, the notes as cards or tiles,
// an options sheet per note and the new-note button.
// The shell passes the controllers and opens the editor on openNote / newNoteRequested, then reports back
// with editorClosed.
Page {
    id: page

    property NotesController notesController
    property ViewPreferencesController viewPreferences
    // "online", "offline" or "connecting"
    property string apiStatus: "connecting"
    readonly property bool gridMode: viewPreferences ? viewPreferences.isGrid : false
    property alias currentTab: tabs.currentIndex
    readonly property alias searchText: searchField.text
    readonly property NoteListModel currentModel: [visibleModel, pinnedModel, favoriteModel][tabs.currentIndex]
    readonly property Flickable notesView: gridMode ? gridView : listView
    // The current note is marked once the keyboard has moved through the notes.
    property bool keyNavigating: false
    // Set while the page itself gives the notes the focus (shown, view switched): no mark then.
    property bool quietFocus: false

    signal openNote(var noteId)
    signal newNoteRequested()

    // The editor closed; saved: it was closed after a save the user asked for.
    function editorClosed(saved: bool, wasNew: bool) {
        if (saved)
            notice.show(wasNew ? S.noteSaved : S.noteUpdated, Theme.primary)
    }
    function trash(noteId: double) {
        actions.moveToTrash(noteId)
        notice.showWithAction(S.noteMovedToTrash, Theme.orange, S.undo, () => actions.restoreFromTrash(noteId))
    }
    // The options sheet's entries, for the context menu.
    function optionRows(noteId: double): var {
        const pinned = actions.isPinned(noteId)
        const favorite = actions.isFavorite(noteId)
        return [
            { action: "pin", glyph: "push_pin", text: pinned ? S.removePin : S.addPin },
            { action: "favorite", glyph: favorite ? "star" : "star_border",
              text: favorite ? S.removeFromFavorites : S.addToFavorites },
            { action: "reminder", glyph: "alarm", text: S.reminderMenu },
            { action: "archive", glyph: "archive", text: S.archiveNote },
            { action: "delete", glyph: "delete", text: S.delete, danger: true }
        ]
    }
    function choose(action: string, noteId: double) {
        switch (action) {
        case "pin": actions.togglePin(noteId); break
        case "favorite": actions.toggleFavorite(noteId); break
        case "archive": actions.toggleArchive(noteId); break
        case "reminder": reminderDialog.openFor(noteId); break
        case "delete": page.trash(noteId); break
        }
    }
    // item, x, y: where the pointer was; without them (the keyboard) at the item's start.
    function openContextMenu(noteId: double, item: Item, x: var, y: var) {
        contextMenu.openFor(noteId, optionRows(noteId), item, x, y)
    }
    // The Menu key and Shift+F10 open the current note's menu.
    function isMenuKey(event: var): bool {
        return event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
    }
    function openOptions(noteId: double) {
        options.noteId = noteId
        options.wasPinned = actions.isPinned(noteId)
        options.wasFavorite = actions.isFavorite(noteId)
        options.open()
    }
    // Gives a view another model (or none). Qt 6.4 keeps a view's pooled delegates across a change of its
    // model and, when it takes one back out for a row of the new model, updates only its index: the card
    // keeps the note it last showed (another tab's, another filter's). So the pool is emptied first, while
    // the old model is still set.
    function showModel(view: var, model: NoteListModel) {
        if (view.model === model)
            return
        view.reuseItems = false
        view.model = model
        view.reuseItems = true
    }
    function focusSearch() {
        searchField.forceActiveFocus()
    }
    function clearSearch() {
        searchField.text = ""
        actions.setQuery("")
    }
    // The notes take the keys while the page is shown: arrows move, Enter opens, Delete trashes.
    function focusNotes() {
        page.quietFocus = true
        page.notesView.forceActiveFocus()
        page.quietFocus = false
    }
    onVisibleChanged: if (visible) focusNotes()
    onGridModeChanged: if (visible) focusNotes()
    Component.onCompleted: if (visible) focusNotes()

    background: Rectangle { color: Theme.background }

    NoteActions {
        id: actions
        controller: page.notesController
        onFinished: operation => {
            if (operation === "autoCategorizeAll" && page.visible)
                notice.show(S.notesCategorized, Theme.primary)
        }
    }
    // The collection first: a model given its controller first would build every visible row once before
    // it knows its collection.
    NoteListModel { id: visibleModel; collection: NoteListModel.Visible; controller: page.notesController }
    NoteListModel { id: pinnedModel; collection: NoteListModel.Pinned; controller: page.notesController }
    NoteListModel { id: favoriteModel; collection: NoteListModel.Favorites; controller: page.notesController }
    Timer {
        interval: 60000
        repeat: true
        running: page.visible
        onTriggered: page.currentModel.refreshDates()
    }

    Shortcut { sequence: StandardKey.New; enabled: page.visible; onActivated: page.newNoteRequested() }
    Shortcut { sequence: StandardKey.Find; enabled: page.visible; onActivated: page.focusSearch() }
    Shortcut { sequences: ["F5", "Ctrl+R"]; enabled: page.visible && !actions.loading; onActivated: actions.refresh() }

    // A text or Markdown file dropped on the page becomes a note; the number of notes made is returned.
    function dropFiles(urls: var): int {
        let made = 0
        for (const url of Array.from(urls)) {
            if (actions.addNoteFromFile(url))
                ++made
            else
                notice.show(S.droppedFileRefused, Theme.error)
        }
        if (made > 0)
            notice.show(S.noteSaved, Theme.primary)
        return made
    }
    DropArea {
        objectName: "noteFileDropArea"
        anchors.fill: parent
        onEntered: drag => drag.accepted = drag.hasUrls
        onDropped: drop => {
            if (drop.hasUrls && page.dropFiles(drop.urls) > 0)
                drop.acceptProposedAction()
        }
    }

    // Title bar
    header: Rectangle {
        height: 72
        color: Theme.tone(Theme.background, 0.96)
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.tone(Theme.outlineVariant, 0.55)
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Rectangle {
                width: 38; height: 38; radius: 12
                color: Theme.tone(Theme.primary, 0.12)
                MaterialIcon { anchors.centerIn: parent; glyph: "sticky_note_2"; size: 22; color: Theme.primary }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: S.notes
                    color: Theme.text
                    font: Theme.titleLarge
                }
                Text {
                    objectName: "activeCount"
                    text: S.activeNotes(actions.activeCount)
                    color: Theme.textMuted
                    font: Theme.bodySmall
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Item {
                width: 28; height: 40
                Rectangle {
                    id: statusDot
                    objectName: "statusDot"
                    anchors.centerIn: parent
                    width: 8; height: 8; radius: 4
                    color: page.apiStatus === "online" ? Theme.success
                         : page.apiStatus === "offline" ? Theme.orange : Theme.textMuted
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16; height: 16; radius: 8
                        color: Theme.tone(statusDot.color, 0.25)
                        z: -1
                    }
                }
                HoverHandler { id: dotHover }
                AppToolTip {
                    visible: dotHover.hovered
                    text: page.apiStatus === "online" ? S.apiOnline
                          : page.apiStatus === "offline" ? S.apiOffline : S.apiConnecting
                }
            }
            ToolButton {
                id: refreshButton
                objectName: "refreshButton"
                Accessible.name: S.refresh
                FocusRing { shown: refreshButton.visualFocus; radius: height / 2 }
                enabled: !actions.loading
                onClicked: actions.refresh()
                AppToolTip { visible: refreshButton.hovered; text: S.refresh }
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    MaterialIcon { anchors.centerIn: parent; visible: !actions.loading; glyph: "refresh"; color: Theme.text }
                    BusyIndicator { anchors.centerIn: parent; visible: actions.loading; running: visible; width: 18; height: 18 }
                }
            }
            ToolButton {
                id: aiSortButton
                objectName: "aiSortButton"
                Accessible.name: S.aiCategorize
                FocusRing { shown: aiSortButton.visualFocus; radius: height / 2 }
                enabled: !actions.loading
                onClicked: aiDialog.open()
                AppToolTip { visible: aiSortButton.hovered; text: S.aiCategorize }
                contentItem: MaterialIcon { glyph: "auto_awesome_mosaic"; color: Theme.purple; opacity: aiSortButton.enabled ? 1 : 0.4 }
            }
            ToolButton {
                id: viewSwitch
                objectName: "viewSwitch"
                Accessible.name: page.gridMode ? S.listView : S.gridView
                FocusRing { shown: viewSwitch.visualFocus; radius: height / 2 }
                onClicked: if (page.viewPreferences) page.viewPreferences.toggle()
                AppToolTip { visible: viewSwitch.hovered; text: page.gridMode ? S.listView : S.gridView }
                contentItem: MaterialIcon { glyph: page.gridMode ? "view_list" : "grid_view"; color: Theme.text }
            }
        }
    }

    // The search field and filter bar (scrolling away) over the tab bar (staying); fixed, so the views'
    // headers that make room for them never change height.
    readonly property int searchBlockHeight: 12 + 52 + 56
    readonly property int overlayHeight: searchBlockHeight + 48

    // How far the notes have scrolled from their top (negative while pulled down).
    readonly property real scrolled: notesView.contentY - notesView.originY

    Item {
        id: body
        anchors.fill: parent
        clip: true

        NoteCardList {
            id: listView
            objectName: "notesList"
            query: actions.query
            keyNavigating: page.keyNavigating
            onNoteTapped: noteId => page.openNote(noteId)
            onPinRequested: noteId => actions.togglePin(noteId)
            onDeleteRequested: noteId => page.trash(noteId)
            onOptionsRequested: noteId => page.openOptions(noteId)
            onMenuRequested: (noteId, item, x, y) => page.openContextMenu(noteId, item, x, y)
            anchors.fill: parent
            visible: !page.gridMode
            focus: !page.gridMode
            // Set through shownModel, which empties the delegate pool first.
            readonly property NoteListModel shownModel: page.gridMode ? null : page.currentModel
            onShownModelChanged: page.showModel(listView, shownModel)
            Component.onCompleted: page.showModel(listView, shownModel)
            headerSpace: page.overlayHeight + 8
            header: Item { width: 1; height: (ListView.view as NoteCardList).headerSpace }
            footer: Item { width: 1; height: 100 }
            reuseItems: true
            cacheBuffer: 600
            keyNavigationEnabled: true
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus && !page.quietFocus) page.keyNavigating = true
            highlightFollowsCurrentItem: false
            onDragEnded: if (page.scrolled < -80 && !actions.loading) actions.refresh()
            Keys.onReturnPressed: if (currentIndex >= 0) page.openNote(model.idAt(currentIndex))
            Keys.onEnterPressed: if (currentIndex >= 0) page.openNote(model.idAt(currentIndex))
            Keys.onDeletePressed: if (currentIndex >= 0) page.trash(model.idAt(currentIndex))
            Keys.onEscapePressed: event => { if (searchField.text.length > 0) page.clearSearch(); else event.accepted = false }
            Keys.onPressed: event => {
                page.keyNavigating = true
                if (page.isMenuKey(event) && currentItem) {
                    page.openContextMenu(model.idAt(currentIndex), currentItem)
                    event.accepted = true
                    return
                }
                event.accepted = false
            }
            // Up from the first row goes back to the search field.
            Keys.onUpPressed: event => {
                if (currentIndex <= 0)
                    page.focusSearch()
                else
                    event.accepted = false
            }
            onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: NoteListCard {
                id: listCard
                width: ListView.view.width - 8
                x: 4
                query: (ListView.view as NoteCardList).query
                current: ListView.isCurrentItem && (ListView.view as NoteCardList).activeFocus
                         && (ListView.view as NoteCardList).keyNavigating
                onTapped: (ListView.view as NoteCardList).noteTapped(noteId)
                onPinRequested: (ListView.view as NoteCardList).pinRequested(noteId)
                onDeleteRequested: (ListView.view as NoteCardList).deleteRequested(noteId)
                onLongPressed: (ListView.view as NoteCardList).optionsRequested(noteId)
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => (listCard.ListView.view as NoteCardList).menuRequested(listCard.noteId, listCard, eventPoint.position.x, eventPoint.position.y)
                }
            }
        }

        NoteCardGrid {
            id: gridView
            objectName: "notesGrid"
            query: actions.query
            keyNavigating: page.keyNavigating
            onNoteTapped: noteId => page.openNote(noteId)
            onOptionsRequested: noteId => page.openOptions(noteId)
            onMenuRequested: (noteId, item, x, y) => page.openContextMenu(noteId, item, x, y)
            readonly property int columns: NoteStyle.gridColumns(page.Window.window ? page.Window.window.width : page.width)
            tileWidth: Math.max(1, (width - 32 - 16 * (columns - 1)) / columns)
            anchors.fill: parent
            leftMargin: 16
            visible: page.gridMode
            focus: page.gridMode
            readonly property NoteListModel shownModel: page.gridMode ? page.currentModel : null
            onShownModelChanged: page.showModel(gridView, shownModel)
            Component.onCompleted: page.showModel(gridView, shownModel)
            cellWidth: tileWidth + 16
            cellHeight: tileWidth / NoteStyle.tileAspectRatio + 16
            headerSpace: page.overlayHeight + 8
            header: Item { width: 1; height: (GridView.view as NoteCardGrid).headerSpace }
            footer: Item { width: 1; height: 100 }
            reuseItems: true
            cacheBuffer: 600
            keyNavigationEnabled: true
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus && !page.quietFocus) page.keyNavigating = true
            highlightFollowsCurrentItem: false
            onDragEnded: if (page.scrolled < -80 && !actions.loading) actions.refresh()
            Keys.onReturnPressed: if (currentIndex >= 0) page.openNote(model.idAt(currentIndex))
            Keys.onEnterPressed: if (currentIndex >= 0) page.openNote(model.idAt(currentIndex))
            Keys.onDeletePressed: if (currentIndex >= 0) page.trash(model.idAt(currentIndex))
            Keys.onEscapePressed: event => { if (searchField.text.length > 0) page.clearSearch(); else event.accepted = false }
            Keys.onPressed: event => {
                page.keyNavigating = true
                if (page.isMenuKey(event) && currentItem) {
                    page.openContextMenu(model.idAt(currentIndex), currentItem)
                    event.accepted = true
                    return
                }
                event.accepted = false
            }
            // Up from the first row goes back to the search field.
            Keys.onUpPressed: event => {
                if (currentIndex < columns)
                    page.focusSearch()
                else
                    event.accepted = false
            }
            onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) positionViewAtIndex(currentIndex, GridView.Contain)
            delegate: NoteGridCard {
                id: gridCard
                width: (GridView.view as NoteCardGrid).tileWidth
                height: (GridView.view as NoteCardGrid).tileWidth / NoteStyle.tileAspectRatio
                query: (GridView.view as NoteCardGrid).query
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

        // Search field and filter bar scroll away with the notes; the tabs then stay at the top.
        Column {
            id: overlay
            width: parent.width
            height: page.overlayHeight
            y: -Math.min(page.scrolled, page.searchBlockHeight)

            Column {
                id: topBlock
                width: parent.width
                height: page.searchBlockHeight
                Item { width: 1; height: 12 }
                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 52
                    radius: 14
                    color: Theme.tone(Theme.surfaceContainerHighest, 0.62)
                    border.color: Theme.tone(Theme.outlineVariant, 0.55)
                    border.width: 1

                    TextField {
                        id: searchField
                        objectName: "searchField"
                        anchors.fill: parent
                        leftPadding: 44
                        rightPadding: 44
                        placeholderText: S.searchHint
                        color: Theme.text
                        placeholderTextColor: Theme.hint
                        font: Theme.bodyLarge
                        verticalAlignment: TextInput.AlignVCenter
                        background: null
                        onTextChanged: actions.setQuery(text)
                        Keys.onDownPressed: page.notesView.forceActiveFocus()
                        // Escape clears the search; on an empty field it goes back to the notes.
                        Keys.onEscapePressed: searchField.text.length > 0 ? page.clearSearch() : page.focusNotes()
                    }
                    MaterialIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: "search"
                        size: 22
                        color: Theme.textMuted
                    }
                    ToolButton {
                        objectName: "clearSearch"
                        FocusRing { shown: parent.visualFocus; radius: height / 2 }
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        visible: actions.query.length > 0
                        contentItem: MaterialIcon { glyph: "close"; size: 20; color: Theme.textMuted }
                        onClicked: page.clearSearch()
                    }
                }
                CategoryFilterBar {
                    objectName: "filterBar"
                    width: parent.width
                    selectedCategoryId: actions.categoryFilter
                    categoryCounts: actions.categoryCounts
                    onCategorySelected: id => actions.setCategoryFilter(id)
                }
            }

            TabBar {
                id: tabs
                objectName: "tabs"
                width: parent.width
                height: 48
                background: Rectangle { color: Theme.surface }
                // Only the tabs' own 3 px indicator, not the style's moving one.
                contentItem: ListView {
                    model: tabs.contentModel
                    currentIndex: tabs.currentIndex
                    orientation: ListView.Horizontal
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: false
                    highlightMoveDuration: 0
                }
                Repeater {
                    model: [S.all, S.pinnedTab, S.favorites]
                    TabButton {
                        id: tabButton
                        required property string modelData
                        required property int index
                        text: modelData
                        FocusRing { shown: tabButton.visualFocus; gap: -4; radius: 8 }
                        contentItem: Text {
                            text: tabButton.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: tabButton.TabBar.tabBar.currentIndex === tabButton.index ? Theme.primary : Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: tabButton.TabBar.tabBar.currentIndex === tabButton.index ? 800 : 500
                        }
                        background: Item {
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 3
                                visible: tabButton.TabBar.tabBar.currentIndex === tabButton.index
                                color: Theme.primary
                            }
                        }
                    }
                }
            }
        }

    // Loading and empty states, below the header of the list.
    Item {
        id: emptyState
        objectName: "emptyState"
        readonly property bool loadingEmpty: actions.loading && page.currentModel.count === 0
        readonly property bool searching: actions.query.trim().length > 0
        visible: page.currentModel.count === 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: overlay.bottom

        Column {
            anchors.centerIn: parent
            visible: emptyState.loadingEmpty
            spacing: 16
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
            Text { objectName: "loadingText"; text: S.loadingNotes; color: Theme.textMuted; font: Theme.bodyMedium }
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 420)
            visible: !emptyState.loadingEmpty
            Rectangle {
                id: pulse
                anchors.horizontalCenter: parent.horizontalCenter
                width: 130; height: 130; radius: 65
                color: "transparent"
                border.width: 2
                border.color: Theme.tone(Theme.primary, 0.14)
                property real t: 1
                opacity: 0.3 + 0.4 * Math.abs(Math.sin(2 * Math.PI * t))
                NumberAnimation on t { from: 0; to: 1; duration: 3000; running: emptyState.visible }
                MaterialIcon {
                    anchors.centerIn: parent
                    glyph: emptyState.searching ? "search_off" : "note_add"
                    size: 70
                    color: Theme.tone(Theme.primary, 0.42)
                }
            }
            Item { width: 1; height: 32 }
            Text {
                objectName: "emptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: emptyState.searching ? S.noResults : S.noNotes
                color: Theme.text
                font: Theme.titleLarge
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: emptyState.searching ? S.changeSearch : S.startCreating
                color: Theme.textMuted
                font: Theme.bodyMedium
                wrapMode: Text.Wrap
            }
        }
    }

    }

    RoundButton {
        id: fab
        objectName: "newNoteButton"
        Accessible.name: S.newNote
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        height: 56
        width: fabRow.implicitWidth + 40
        radius: Theme.fabRadius
        onClicked: page.newNoteRequested()
        FocusRing { shown: fab.visualFocus; gap: 3; radius: Theme.fabRadius + 3 }
        background: Rectangle { radius: Theme.fabRadius; color: Theme.primary }
        contentItem: Item {
            Row {
                id: fabRow
                anchors.centerIn: parent
                spacing: 8
                MaterialIcon { glyph: "add"; color: Theme.textOnPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: S.newNote
                    color: Theme.textOnPrimary
                    font: Theme.labelLarge
                }
            }
        }
    }

    NoteNotice { id: notice; endInset: fab.width + 20 }

    NoteContextMenu {
        id: contextMenu
        onChosen: action => page.choose(action, noteId)
    }

    ReminderPicker { id: reminderPicker; controller: page.notesController }
    ReminderDialog {
        id: reminderDialog
        picker: reminderPicker
        onDone: text => notice.show(text, Theme.primary)
    }

    NoteOptionsSheet {
        id: options
        host: page
        onPinChosen: actions.togglePin(noteId)
        onFavoriteChosen: actions.toggleFavorite(noteId)
        onArchiveChosen: actions.toggleArchive(noteId)
        onDeleteChosen: page.trash(noteId)
    }

    AppDialog {
        id: aiDialog
        objectName: "aiSortDialog"
        title: S.aiCategorizeTitle
        text: S.aiCategorizeConfirm
        footer: DialogActions {
            AppButton { variant: "text"; text: S.upper(S.cancel, S.languageCode); onClicked: aiDialog.reject() }
            AppButton { objectName: "aiStart"; text: S.start; onClicked: aiDialog.accept() }
        }
        onAccepted: if (page.visible) actions.autoCategorizeAll()
    }
}
