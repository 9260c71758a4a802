import QtQuick

// The loader of the root gate's screen: the screens it shows reach the root view through it, as
// `(parent as GateLoader)` (Qt 6.4's QML compiler compiles no read of an id outside a component).
Loader {
    // The user name typed on the login page (see RootGateView).
    property string typedUsername
    signal registerRequested(string username)
    signal registerClosed()
    signal routeRequested(string route)
    signal editorRequested(var noteId, var caller)
    signal syncPageRequested()
    signal accountDeletionChanged(bool running)
}
