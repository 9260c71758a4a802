import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The signed-in screen: thirteen pages kept alive in a stack, a sidebar above 900 px, a bottom bar with
// the More sheet at 900 px and below.
Item {
    id: home
    property AuthController auth: App.auth
    property NotesController notes: App.notes
    property string apiStatus: App.apiStatus
    property int currentIndex: 0
    readonly property bool wide: width > 900
    readonly property int pendingCount: notes ? notes.pendingCount : 0

    // Full screens pushed over the shell (the editor, the sync screen).
    signal openNoteRequested(var noteId)
    signal syncPageRequested()
    // The settings page's account deletion started (true) or failed (false).
    signal accountDeletionChanged(bool running)

    // Pages are built the first time they are shown and then kept with their state.
    property int visitedPages: 1
    onCurrentIndexChanged: visitedPages |= (1 << currentIndex)

    function select(index: int) { currentIndex = index }

    // The editor closed; the page shown (the one that opened it) may say so.
    function editorClosed(saved: bool, wasNew: bool) {
        const shown = pages.children[home.currentIndex]
        const page = shown && shown.item !== undefined ? shown.item : shown
        if (page && page.editorClosed)
            page.editorClosed(saved, wasNew)
    }

    // Once the shell is built (a Timer: Qt 6.4's QML compiler compiles no Qt.callLater).
    Timer {
        interval: 0
        running: true
        onTriggered: {
            App.loadNotes()
            home.tellRecoveredDrafts()
        }
    }


    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            visible: home.wide
            Layout.fillHeight: true
            Layout.preferredWidth: 280
            currentIndex: home.currentIndex
            apiStatus: home.apiStatus
            pendingCount: home.pendingCount
            username: home.auth && home.auth.hasUsername ? home.auth.username : undefined
            userNumber: home.auth ? home.auth.userNumber : ""
            profileImageUrl: home.auth ? home.auth.profileImageUrl : ""
            workspaceLogoUrl: home.auth ? home.auth.workspaceLogoUrl : ""
            onSelected: index => home.select(index)
            onSignOutRequested: signOutDialog.open()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            StackLayout {
                id: pages
                objectName: "pages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: home.currentIndex

                NotesPage {
                    objectName: "notesPage"
                    notesController: home.notes
                    viewPreferences: App.viewPreferences
                    apiStatus: home.apiStatus
                    onOpenNote: id => home.openNoteRequested(id)
                    onNewNoteRequested: home.openNoteRequested(null)
                }
                LazyPage {
                    pageIndex: 1
                    visitedPages: home.visitedPages
                    notes: home.notes
                    onOpenNote: noteId => home.openNoteRequested(noteId)
                    sourceComponent: DashboardPage {
                        objectName: "dashboardPage"
                        notesController: (parent as LazyPage).notes
                        onOpenNote: id => (parent as LazyPage).openNote(id)
                    }
                }
                LazyPage {
                    pageIndex: 2
                    visitedPages: home.visitedPages
                    notes: home.notes
                    onSelectRequested: index => home.select(index)
                    sourceComponent: CategoriesPage {
                        objectName: "categoriesPage"
                        notesController: (parent as LazyPage).notes
                        onCategorySelected: (parent as LazyPage).selectRequested(0)
                    }
                }
                LazyPage {
                    pageIndex: 3
                    visitedPages: home.visitedPages
                    notes: home.notes
                    onOpenNote: noteId => home.openNoteRequested(noteId)
                    sourceComponent: FavoritesPage {
                        objectName: "favoritesPage"
                        notesController: (parent as LazyPage).notes
                        viewPreferences: App.viewPreferences
                        onOpenNote: id => (parent as LazyPage).openNote(id)
                    }
                }
                LazyPage {
                    pageIndex: 4
                    visitedPages: home.visitedPages
                    notes: home.notes
                    onOpenNote: noteId => home.openNoteRequested(noteId)
                    sourceComponent: ArchivePage {
                        objectName: "archivePage"
                        notesController: (parent as LazyPage).notes
                        viewPreferences: App.viewPreferences
                        onOpenNote: id => (parent as LazyPage).openNote(id)
                    }
                }
                LazyPage {
                    pageIndex: 5
                    visitedPages: home.visitedPages
                    notes: home.notes
                    sourceComponent: TrashPage {
                        objectName: "trashPage"
                        notesController: (parent as LazyPage).notes
                        viewPreferences: App.viewPreferences
                    }
                }
                LazyPage {
                    pageIndex: 6
                    visitedPages: home.visitedPages
                    onSignOutRequested: signOutDialog.open()
                    sourceComponent: SettingsPage {
                        onSignOutRequested: (parent as LazyPage).signOutRequested()
                        onAccountDeletionChanged: running => home.accountDeletionChanged(running)
                    }
                }
                LazyPage { pageIndex: 7; visitedPages: home.visitedPages; sourceComponent: LegalPage { } }
                LazyPage {
                    pageIndex: 8
                    visitedPages: home.visitedPages
                    notes: home.notes
                    sourceComponent: AiStudioPage {
                        objectName: "aiStudioPage"
                        api: App.api
                        notesController: (parent as LazyPage).notes
                    }
                }
                LazyPage {
                    pageIndex: 9
                    visitedPages: home.visitedPages
                    notes: home.notes
                    onOpenNote: noteId => home.openNoteRequested(noteId)
                    sourceComponent: KanbanPage {
                        objectName: "kanbanPage"
                        notesController: (parent as LazyPage).notes
                        onOpenNote: id => (parent as LazyPage).openNote(id)
                        onNewNoteRequested: (parent as LazyPage).openNote(null)
                    }
                }
                LazyPage {
                    pageIndex: 10
                    visitedPages: home.visitedPages
                    notes: home.notes
                    onOpenNote: noteId => home.openNoteRequested(noteId)
                    sourceComponent: CalendarPage {
                        objectName: "calendarPage"
                        notesController: (parent as LazyPage).notes
                        onOpenNote: id => (parent as LazyPage).openNote(id)
                    }
                }
                LazyPage { pageIndex: 11; visitedPages: home.visitedPages; sourceComponent: NetworkPage { } }
                LazyPage { pageIndex: 12; visitedPages: home.visitedPages; sourceComponent: SecurityPage { } }
            }

            BottomNavBar {
                id: bottomBar
                objectName: "bottomBar"
                visible: !home.wide
                Layout.fillWidth: true
                currentIndex: home.currentIndex
                onSelected: index => home.select(index)
                onMoreRequested: moreSheet.open()
            }
        }
    }

    MoreSheet {
        id: moreSheet
        objectName: "moreSheet"
        parent: Overlay.overlay
        onPageChosen: index => home.select(index)
        onSyncRequested: home.syncPageRequested()
        onDeleteAccountRequested: deleteDialog.open()
    }

    ConfirmDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        title: S.logout
        text: S.logoutConfirmDesc
        // Opening it first keeps what an open editor holds, so the count below includes it.
        onAboutToShow: App.keepOpenEditors()
        warning: home.pendingCount > 0 ? S.logoutPendingWarning(home.pendingCount) : ""
        confirmText: S.logout
        onConfirmed: if (home.visible && home.auth) home.auth.requestLogout()
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        parent: Overlay.overlay
        title: S.deleteAccountConfirmTitle
        text: S.deleteAccountConfirmDesc
        confirmText: S.upper(S.deleteAccount, S.languageCode)
        confirmBold: true
        onConfirmed: if (home.auth) home.auth.requestDeleteAccount()
    }

    Connections {
        target: home.auth
        function onDeleteAccountFinished(ok: bool) {
            if (!ok && home.visible)
                errorNotice.show(S.error + ": " + (home.auth.error || ""), "error")
        }
    }

    // What happened to the user's notes without their asking (a note deleted elsewhere kept as a new one).
    Connections {
        target: home.notes
        function onNotice(text: string) {
            if (home.visible)
                errorNotice.show(text, "info")
        }
        // Text an editor held when the program last ended without saving it is back in its note.
        function onChanged() { home.tellRecoveredDrafts() }
    }
    function tellRecoveredDrafts(): void {
        if (!home.notes || home.notes.recoveredDrafts <= 0)
            return
        errorNotice.show(S.draftsRecovered, "info")
        home.notes.acknowledgeRecoveredDrafts()
    }

    AppNotice { id: errorNotice; objectName: "homeNotice"; anchors.bottomMargin: home.wide ? 20 : 95 }
}
