import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import TavrixNotes

// The user's settings: images, accent, theme and language, this terminal, the signed-in devices, the
// notification, sync and lock switches, the local store (statistics, clear, backup), about, sign-out and
// the account deletion. The shared state objects hold the choices; SettingsModel does the rest.
Page {
    id: page
    objectName: "settingsPage"
    property AuthController auth: App.auth
    property ThemeController theme: App.theme
    property NotesController notes: App.notes
    property SecurityController security: App.security
    property string apiStatus: App.apiStatus
    // TERMINATE SESSION: the shell's sign-out dialog.
    signal signOutRequested()
    // The account deletion started (true) or ended on this page (false: it failed).
    signal accountDeletionChanged(bool running)

    readonly property color redAccent: "#EF4444"
    readonly property int pendingCount: notes ? notes.pendingCount : 0
    readonly property string versionText: vm.appVersion === "" ? S.loading
                                                                   : S.versionInfo(vm.appVersion, vm.buildNumber)

    function showMessage(text: string, kind: string, duration: int) {
        notice.duration = duration > 0 ? duration : 4000
        notice.show(text, kind)
    }
    SettingsModel {
        id: vm
        objectName: "settingsModel"
        notes: page.notes
        auth: page.auth
        onMessage: (text, kind, duration) => page.showMessage(text, kind, duration)
        onExportReady: (count, fileName) => backupDialog.show(count, fileName)
    }
    // The deletion signs out before it returns, and the shell (with this page) goes at that moment: the
    // root gate, which stays, shows the notice over the login page.
    readonly property bool deletingAccount: vm.deleting
    onDeletingAccountChanged: accountDeletionChanged(deletingAccount)
    DeviceList {
        id: deviceList
        objectName: "settingsDevices"
        api: App.api
        currentDeviceId: page.auth ? page.auth.deviceId : ""
        onRemoveFinished: (ok, text) => ok ? page.showMessage(S.deviceRemoved, "success", 0)
                                          : page.showMessage("Error: " + text, "error", 0)
    }

    Component.onCompleted: {
        vm.loadAppInfo()
        vm.loadStorageStats()
        deviceList.load()
    }
    // Shown again: the devices may have changed meanwhile.
    onVisibleChanged: if (visible && deviceList.loaded) deviceList.load()

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: null
        height: 56
        Label {
            anchors.centerIn: parent
            text: S.systemParameters
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: 900
            font.letterSpacing: Theme.tracking(text, 2)
        }
    }

    // ---- The list: one file a section (PersonalizationSection.qml ... SettingsFooter.qml)
    Flickable {
        id: flick
        objectName: "settingsFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            x: Math.max(16, (flick.width - width) / 2)
            y: 24
            width: Math.min(720, flick.width - 32)
            spacing: 32

            PersonalizationSection {
                model: vm
                auth: page.auth
                theme: page.theme
                onImageRequested: logo => imagePicker.pickFor(logo)
            }
            SystemEngineSection {
                model: vm
                theme: page.theme
                onLanguageRequested: languageSheet.open()
            }
            UserTerminalSection {
                model: vm
                auth: page.auth
            }
            AccessPointsSection {
                devices: deviceList
                onRemoveRequested: (deviceId, name) => removeDialog.ask(deviceId, name)
            }
            NotificationsSection {
                theme: page.theme
            }
            AutoSyncSection {
                model: vm
                theme: page.theme
            }
            SecurityLayerSection {
                security: page.security
            }
            SyncDataSection {
                model: vm
                theme: page.theme
                apiStatus: page.apiStatus
                pendingCount: page.pendingCount
                onClearRequested: clearDialog.open()
                onPortingRequested: importing => portingDialog.openFor(importing)
            }
            AboutSection {
                versionText: page.versionText
                onAboutRequested: aboutDialog.open()
                onNoticeRequested: text => page.showMessage(text, "info", 0)
            }
            SettingsFooter {
                Layout.preferredWidth: column.width
                model: vm
                notes: page.notes
                auth: page.auth
                redAccent: page.redAccent
                onSignOutRequested: page.signOutRequested()
                onDeleteRequested: deleteDialog.open()
            }
        }
    }

    // ---- Dialogs, sheets and pickers
    FileDialog {
        id: imagePicker
        property bool forLogo: false
        function pickFor(logo: bool) {
            forLogo = logo
            open()
        }
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"]
        onAccepted: vm.uploadImage(forLogo, selectedFile)
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "removeDeviceDialog"
        property string deviceId
        parent: Overlay.overlay
        function ask(id: string, name: string) {
            deviceId = id
            text = S.removeDeviceConfirm(name)
            open()
        }
        title: S.removeDevice
        cancelText: S.upper(S.cancel, S.languageCode)
        confirmText: S.upper(S.confirm, S.languageCode)
        raised: true
        confirmTint: Theme.primary
        onConfirmed: deviceList.remove(deviceId)
    }

    ConfirmDialog {
        id: clearDialog
        objectName: "clearCacheDialog"
        parent: Overlay.overlay
        title: S.clearCache
        text: S.clearCacheDesc
        cancelText: S.upper(S.cancel, S.languageCode)
        confirmText: S.upper(S.confirm, S.languageCode)
        raised: true
        confirmTint: Theme.primary
        onConfirmed: vm.clearCache()
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "settingsDeleteDialog"
        parent: Overlay.overlay
        // Red: a warning glyph before the title, a red border, a raised red button.
        radius: 16
        borderColor: Theme.blend(page.redAccent, 0.5)
        titleGlyph: "warning"
        titleColor: page.redAccent
        titleFont: Qt.font({ family: Theme.fontFamily, pixelSize: 16, weight: 800 })
        title: S.upper(S.deleteAccount, S.languageCode)
        text: S.deleteAccountConfirmLong
        cancelText: S.upper(S.cancel, S.languageCode)
        confirmText: S.permanentlyDelete
        raised: true
        confirmTint: page.redAccent
        onConfirmed: vm.deleteAccount()
    }

    // While the account is being deleted: nothing closes it.
    Popup {
        id: deleteProgress
        objectName: "deleteProgress"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: vm.deleting
        padding: 24
        background: Rectangle { radius: 20; color: Theme.surface; border.width: 1; border.color: Theme.popupBorder }
        contentItem: AppSpinner { size: 40; color: Theme.secondary; strokeWidth: 3 }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    }

    PortingModel { id: porting; controller: page.notes; api: App.api }
    PortingDialog {
        id: portingDialog
        parent: Overlay.overlay
        model: porting
    }

    BackupDialog {
        id: backupDialog
        objectName: "backupDialog"
        parent: Overlay.overlay
        onSaveRequested: saveDialog.open()
    }
    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFile: "file:///" + backupDialog.fileName
        nameFilters: ["JSON (*.json)"]
        defaultSuffix: "json"
        onAccepted: vm.saveBackup(selectedFile)
    }

    SettingsAboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        parent: Overlay.overlay
        versionText: page.versionText
    }

    LanguageSheet {
        id: languageSheet
        objectName: "languageSheet"
        parent: Overlay.overlay
        languages: vm.languages
        currentIndex: vm.languageIndexOf(page.theme ? page.theme.languageCode : "")
        onChosen: code => page.theme.chooseLanguage(code)
    }

    AppNotice { id: notice; objectName: "settingsNotice" }
}
