import QtQuick
import QtQuick.Controls
import TavrixNotes

// Shows the screen the root gate chooses; full screens (editor, sync, administration) are pushed over it.
StackView {
    id: stack
    property RootGate gate: App.gate
    readonly property string screenName: gate ? gate.screenName : "loading"
    // The login page's register page, shown over the login screen while signed out.
    property bool registering: false
    // The user name typed on the login page, given back to it when the registration page closes.
    property string typedUsername: ""
    // The settings page is deleting the account: the sign-out that follows a success shows its notice
    // over the login page (the shell with the page is gone by then).
    property bool accountDeletionRunning: false

    initialItem: gateLoader

    // The gate starts once the view is built (a Timer: Qt 6.4's QML compiler compiles no Qt.callLater).
    Timer { interval: 0; running: true; onTriggered: if (stack.gate) stack.gate.requestStart() }
    Timer { id: openRequestedSoon; interval: 0; onTriggered: stack.openRequestedNote() }

    // The system's password prompt for requests made outside the lock screen (switching the lock on);
    // the lock screen shows its own.
    PasswordPrompt {
        service: App.security.biometricService
        active: stack.screenName !== "lock"
    }

    AppNotice {
        id: deletedNotice
        objectName: "accountDeletedNotice"
        z: 1000
    }

    // An item rather than a component: its bindings read this view (see GateLoader).
    GateLoader {
        id: gateLoader
        objectName: "gateLoader"
        typedUsername: stack.typedUsername
        onRegisterRequested: username => {
            stack.typedUsername = username
            stack.registering = true
        }
        onRegisterClosed: stack.registering = false
        onRouteRequested: route => stack.openRoute(route)
        onEditorRequested: (noteId, caller) => stack.openEditor(noteId, caller)
        onSyncPageRequested: stack.push(syncScreen)
        onAccountDeletionChanged: running => stack.accountDeletionRunning = running
        sourceComponent: {
            switch (stack.screenName) {
            case "home": return homeScreen
            case "lock": return lockScreen
            case "pendingApproval": return pendingScreen
            case "login": return stack.registering ? registerScreen : loginScreen
            default: return loadingScreen
            }
        }
    }

    Component {
        id: loadingScreen
        TavrixLoadingPage {
            title: "Tavrix Notes yükleniyor…"
            subtitle: "Oturum ve API ile güvenli bağlantı kuruluyor."
        }
    }
    Component {
        id: loginScreen
        LoginPage {
            objectName: "loginPage"
            auth: App.auth
            themeMode: App.theme.modeName
            username: (parent as GateLoader).typedUsername
            onThemeModeChosen: mode => App.chooseThemeMode(mode)
            onLanguageChosen: code => App.theme.chooseLanguage(code)
            onRegisterRequested: (parent as GateLoader).registerRequested(username)
            onAdminRequested: (parent as GateLoader).routeRequested("/tavrix-admin")
        }
    }
    Component {
        id: registerScreen
        RegisterPage {
            objectName: "registerPage"
            auth: App.auth
            onCloseRequested: (parent as GateLoader).registerClosed()
            onLanguageChosen: code => App.theme.chooseLanguage(code)
        }
    }
    Component {
        id: pendingScreen
        PendingApprovalPage { auth: App.auth }
    }
    Component {
        id: lockScreen
        SecurityLockPage { security: App.security }
    }
    Component {
        id: homeScreen
        HomePage {
            id: homeItem
            objectName: "homePage"
            onOpenNoteRequested: noteId => (homeItem.parent as GateLoader).editorRequested(noteId, homeItem)
            onSyncPageRequested: (parent as GateLoader).syncPageRequested()
            onAccountDeletionChanged: running => (homeItem.parent as GateLoader).accountDeletionChanged(running)
        }
    }
    Component {
        id: syncScreen
        SyncPage {
            id: syncItem
            objectName: "syncPage"
            notesController: App.notes
            onCloseRequested: if (StackView.view && StackView.view.currentItem === syncItem) StackView.view.pop()
        }
    }
    Component {
        id: placeholderScreen
        FullScreenPlaceholder {
            backText: S.cancel
            onCloseRequested: if (StackView.view) StackView.view.pop()
        }
    }

    onScreenNameChanged: {
        // A change of the gate's screen closes whatever was pushed over the previous one.
        if (depth > 1)
            pop(null)
        if (screenName !== "login")
            registering = false
        if (screenName === "login" && accountDeletionRunning) {
            accountDeletionRunning = false
            deletedNotice.show(S.accountDeleted, "success")
        }
        if (screenName === "home")
            openRequestedSoon.restart()
    }

    // A note asked for from outside (a reminder, another start of the program) opens once the home shell
    // shows and the notes hold it; an editor already open stays below the new one.
    Connections {
        target: App
        function onNoteOpenRequested() { stack.openRequestedNote() }
    }
    Connections {
        target: stack.screenName === "home" ? App.notes : null
        function onChanged() { stack.openRequestedNote() }
    }
    function openRequestedNote(): void {
        if (screenName !== "home")
            return
        if (App.takeNewNoteRequest()) {
            const home = get(0)
            openEditor(null, home ? home.item : null)
            return
        }
        const noteId = App.takeNoteToOpen()
        if (noteId === null || noteId === undefined)
            return
        if (currentItem && currentItem.noteId === noteId)
            return
        const gateLoader = get(0)
        openEditor(noteId, gateLoader ? gateLoader.item : null)
    }

    // Named routes.
    function openRoute(route: string) {
        if (route === "/tavrix-admin") {
            const admin = Qt.createComponent("AdminPage.qml")
            if (admin.status === Component.Ready)
                push(admin, { api: App.api })
            else
                push(placeholderScreen, { title: S.adminLogin, message: S.adminUnavailable, backText: S.backToLogin })
        }
    }

    // caller: told editorClosed(saved, wasNew) when the editor closes.
    function openEditor(noteId: var, caller: var) {
        const editor = Qt.createComponent("NoteEditorPage.qml")
        if (editor.status !== Component.Ready) {
            push(placeholderScreen, { title: noteId === null || noteId === undefined ? S.newNote : S.edit, message: "" })
            return
        }
        const page = push(editor, { notesController: App.notes, api: App.api, theme: App.theme, noteId: noteId })
        const wasNew = noteId === null || noteId === undefined
        if (page)
            page.closed.connect(saved => {
                if (stack.currentItem === page)
                    stack.pop()
                if (caller)
                    caller.editorClosed(saved, wasNew)
            })
    }
}
