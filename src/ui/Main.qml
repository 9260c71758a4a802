import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavrixNotes

// The application frame: title, theme from the accent colour and mode, language and direction, the local
// store's notice across the top, and the root gate below it.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    // Two profiles' windows tell themselves apart in the taskbar.
    title: App.profileName === "" ? "Tavrix Notes · Pemvane" : "Tavrix Notes · Pemvane — " + App.profileName
    color: Theme.background
    // The supported locale of the language ("ar" gives ar_SA; Qt alone would take ar_AR to ar_EG).
    locale: Qt.locale(S.appLocale)

    readonly property bool wantsDark: App.theme.modeName === "system" ? App.systemPrefersDark
                                                                      : App.theme.modeName !== "light"

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary

    Binding { target: Theme; property: "accentColor"; value: App.theme.accentColor }
    // Another start of the program for this profile, or a reminder opened from the desktop.
    Connections {
        target: App
        function onRaiseRequested() {
            window.show()
            window.raise()
            window.requestActivate()
        }
    }
    // Ctrl+Q leaves as closing the window does: the open editor keeps what it holds first.
    Shortcut {
        sequences: [StandardKey.Quit]
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }
    ShortcutsHelp { }
    Component.onCompleted: Theme.dark = wantsDark
    // The stored theme arrives just after start; only later changes fade.
    property bool themeSettled: false
    Timer { interval: 500; running: true; onTriggered: window.themeSettled = true }

    // The theme changes over 200 ms: the old look fades out over the new one.
    onWantsDarkChanged: {
        if (Theme.dark === wantsDark)
            return
        if (!themeSettled || !content.visible || content.width <= 0) {
            Theme.dark = wantsDark
            return
        }
        content.grabToImage(result => {
            themeFade.source = result.url
            themeFade.opacity = 1
            Theme.dark = window.wantsDark
            fadeOut.restart()
        })
    }

    Item {
        id: content
        anchors.fill: parent
        LayoutMirroring.enabled: S.rightToLeft
        LayoutMirroring.childrenInherit: true

        StoreNoticeBar {
            id: storeNotice
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: implicitHeight
            text: App.storeNotice
            calm: App.storeState === "recovered"
            onDismissed: App.dismissStoreNotice()
        }

        RootGateView {
            id: gate
            objectName: "rootGate"
            anchors.top: storeNotice.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    Image {
        id: themeFade
        anchors.fill: parent
        opacity: 0
        visible: opacity > 0
        cache: false
        NumberAnimation on opacity { id: fadeOut; running: false; to: 0; duration: 200; easing.type: Easing.InOutQuad }
    }
}
