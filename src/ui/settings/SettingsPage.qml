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
    property QtObject auth: App.auth
    property QtObject theme: App.theme
    property QtObject notes: App.notes
    property QtObject security: App.security
    property string apiStatus: App.apiStatus
    // TERMINATE SESSION: the shell's sign-out dialog.
    signal signOutRequested()
    // The account deletion started (true) or ended on this page (false: it failed).
    signal accountDeletionChanged(bool running)

    readonly property bool dark: Theme.dark
    readonly property color redAccent: "#EF4444"
    readonly property int pendingCount: notes ? notes.pendingCount : 0
    readonly property var accents: ["#8B5CF6", "#16C7D9", "#F59E0B", "#EF476F", "#10B981"]
    readonly property string versionText: vm.appVersion === "" ? S.loading
                                                                   : S.versionInfo(vm.appVersion, vm.buildNumber)

    // Flags are emoji; without a colour emoji font they would show as boxes, so the code stands in.
    readonly property bool emojiFlags: Qt.fontFamilies().some(f => f.indexOf("Emoji") >= 0)
    function flagText(language) { return emojiFlags ? language.flag : language.code.toUpperCase() }
    // Re-evaluated when the language changes.
    function intervalText(minutes) { return S.languageCode !== "" ? vm.intervalLabel(minutes) : "" }
    function showMessage(text, kind, duration) {
        notice.duration = duration > 0 ? duration : 4000
        notice.show(text, kind)
    }
    function accentChosen(index) {
        if (!theme || !theme.hasAccentColor)
            return index === 0
        return Qt.colorEqual(theme.accentColor, accents[index])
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

    // ---- Pieces
    component Section: ColumnLayout {
        id: section
        property string heading
        default property alias cardData: cardColumn.data
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.fillWidth: true
            leftPadding: 8
            rightPadding: 8
            text: section.heading
            color: Theme.text
            opacity: 0.4
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.weight: 900
            // Spacing would break the joins of Arabic letters.
            font.letterSpacing: Theme.tracking(text, 2.5)
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
        }
        SettingsCard {
            Layout.fillWidth: true
            implicitHeight: cardColumn.implicitHeight
            ColumnLayout {
                id: cardColumn
                width: parent.width
                spacing: 0
            }
        }
    }
    component SettingsCard: Rectangle {
        radius: 20
        color: Theme.tone(Theme.surface, page.dark ? 0.6 : 0.35)
        border.width: 1
        border.color: Theme.tone(Theme.outline, page.dark ? 0.15 : 0.1)
    }
    component RowDivider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.tone(Theme.outline, 0.1)
    }
    component SettingRow: Item {
        id: row
        property string glyph
        property color glyphColor: Theme.textMuted
        property string title
        property string subtitle
        property int subtitleSize: 12
        property bool monospaceSubtitle: false
        property bool tappable: false
        // An image in a 40 x 40 frame instead of the glyph (the glyph shows while there is none).
        property string imageSource
        property bool imageRound: false
        property bool showFrame: imageSource !== "" || imageRound
        default property alias trailing: trail.data
        signal tapped()
        Layout.fillWidth: true
        implicitHeight: Math.max(64, content.implicitHeight + 20)
        activeFocusOnTab: tappable
        Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
        Accessible.name: subtitle !== "" ? title + ", " + subtitle : title
        Accessible.onPressAction: if (tappable) tapped()
        Keys.onReturnPressed: if (tappable) tapped()
        Keys.onEnterPressed: if (tappable) tapped()
        Keys.onSpacePressed: if (tappable) tapped()
        FocusRing { shown: row.activeFocus; radius: 20; z: 1 }
        MouseArea {
            anchors.fill: parent
            enabled: row.tappable
            hoverEnabled: row.tappable
            cursorShape: row.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.tapped()
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: Theme.tone(Theme.text, 0.04)
                visible: parent.containsMouse
            }
        }
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 14
            MaterialIcon {
                visible: row.glyph !== "" && !row.showFrame
                glyph: row.glyph
                size: 22
                color: row.glyphColor
            }
            AppAvatar {
                objectName: "rowImage"
                visible: row.showFrame
                implicitWidth: 40
                implicitHeight: 40
                radius: row.imageRound ? 20 : 10
                source: row.imageSource
                Rectangle {
                    anchors.fill: parent
                    radius: row.imageRound ? 20 : 10
                    color: Theme.tone(row.glyphColor, 0.12)
                    MaterialIcon {
                        anchors.centerIn: parent
                        glyph: row.glyph
                        size: 22
                        color: row.glyphColor
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: 700
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    objectName: "rowSubtitle"
                    Layout.fillWidth: true
                    visible: row.subtitle !== ""
                    text: row.subtitle
                    color: Theme.textMuted
                    font.family: row.monospaceSubtitle ? "monospace" : Theme.fontFamily
                    font.pixelSize: row.subtitleSize
                    font.weight: 500
                    wrapMode: Text.WrapAnywhere
                    horizontalAlignment: Text.AlignLeft
                }
            }
            Row {
                id: trail
                spacing: 4
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }
    // The switch shows `value`; a user's change is reported (toggled) and the switch keeps following
    // `value`, which changes once the state object took the change.
    component SwitchRow: SettingRow {
        id: switchRow
        property bool value
        readonly property bool checked: toggle.checked
        property alias switchEnabled: toggle.enabled
        property alias switchName: toggle.objectName
        signal toggled(bool on)
        AppSwitch {
            id: toggle
            Accessible.name: switchRow.title
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            checked: switchRow.value
            onToggled: {
                const on = checked
                checked = Qt.binding(() => switchRow.value)
                switchRow.toggled(on)
            }
        }
    }
    component FooterButton: AbstractButton {
        id: footerButton
        property string glyph
        property color tint
        property int weight: 800
        padding: 10
        hoverEnabled: true
        contentItem: Row {
            spacing: 8
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: footerButton.glyph
                size: 18
                color: footerButton.tint
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: footerButton.text
                color: footerButton.tint
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: footerButton.weight
                font.letterSpacing: Theme.tracking(text, 1.5)
            }
        }
        background: Rectangle {
            radius: Theme.textButtonRadius
            color: footerButton.hovered ? Theme.tone(footerButton.tint, 0.08) : "transparent"
        }
    }
    component SmallButton: AppButton {
        variant: "text"
        font.pixelSize: 12
        font.weight: 900
        font.letterSpacing: Theme.tracking(text, 1)
    }

    // ---- The list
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

            // 1. Personalization
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                Section {
                    heading: S.personalization
                    SettingRow {
                        objectName: "profileRow"
                        imageSource: page.auth ? page.auth.profileImageUrl : ""
                        imageRound: true
                        glyph: "person"
                        title: S.profilePhoto
                        subtitle: S.changeAvatar
                        SmallButton {
                            objectName: "changeProfileButton"
                            visible: !vm.profileBusy
                            text: S.change
                            onClicked: imagePicker.pickFor(false)
                        }
                        AppSpinner {
                            visible: vm.profileBusy
                            color: Theme.primary
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        }
                    }
                    RowDivider { }
                    SettingRow {
                        objectName: "logoRow"
                        imageSource: page.auth ? page.auth.workspaceLogoUrl : ""
                        glyph: "business"
                        glyphColor: Theme.purple
                        showFrame: true
                        title: S.workspaceLogo
                        subtitle: S.reflectIdentity
                        SmallButton {
                            objectName: "changeLogoButton"
                            visible: !vm.logoBusy
                            text: S.change
                            tint: Theme.purple
                            onClicked: imagePicker.pickFor(true)
                        }
                        AppSpinner {
                            visible: vm.logoBusy
                            color: Theme.purple
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        }
                    }
                }
                SettingsCard {
                    Layout.fillWidth: true
                    implicitHeight: accentColumn.implicitHeight + 32
                    ColumnLayout {
                        id: accentColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 16
                        Label {
                            text: S.accentColor
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: 900
                            font.letterSpacing: Theme.tracking(text, 1.5)
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Repeater {
                                model: page.accents
                                Item {
                                    id: accentItem
                                    required property string modelData
                                    required property int index
                                    readonly property bool chosen: page.accentChosen(index)
                                    Layout.fillWidth: true
                                    implicitHeight: 52
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 56
                                        height: 56
                                        radius: 28
                                        color: Theme.tone(accentItem.modelData, 0.3)
                                        visible: accentItem.chosen
                                    }
                                    AbstractButton {
                                        objectName: "accent" + accentItem.index
                                        property bool chosen: accentItem.chosen
                                        anchors.centerIn: parent
                                        width: 44
                                        height: 44
                                        Accessible.name: [S.accentPurple, S.accentCyan, S.accentAmber, S.accentRaspberry, S.accentEmerald][accentItem.index]
                                        Accessible.checkable: true
                                        Accessible.checked: accentItem.chosen
                                        onClicked: if (page.theme) page.theme.chooseAccentColor(accentItem.modelData)
                                        background: Rectangle {
                                            radius: 22
                                            color: accentItem.modelData
                                            border.width: accentItem.chosen ? 3 : 0
                                            border.color: "white"
                                        }
                                        contentItem: Item {
                                            AppIcon {
                                                anchors.centerIn: parent
                                                visible: accentItem.chosen
                                                name: "tick"
                                                color: "white"
                                                size: 20
                                                strokeWidth: 3
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // 2. System engine
            Section {
                heading: S.systemEngine
                Repeater {
                    model: [
                        { mode: "system", label: S.systemDefault, glyph: "brightness_auto" },
                        { mode: "dark", label: S.cyberDark, glyph: "dark_mode" },
                        { mode: "light", label: S.pureLight, glyph: "light_mode" }
                    ]
                    SettingRow {
                        id: modeRow
                        required property var modelData
                        readonly property bool selected: page.theme && page.theme.modeName === modelData.mode
                        objectName: "modeRow_" + modelData.mode
                        Accessible.role: Accessible.RadioButton
                        Accessible.checkable: true
                        Accessible.checked: selected
                        glyph: modelData.glyph
                        glyphColor: selected ? Theme.primary : Theme.textMuted
                        title: modelData.label
                        tappable: true
                        onTapped: App.chooseThemeMode(modelData.mode)
                        Rectangle {
                            width: 22
                            height: 22
                            radius: 11
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            color: "transparent"
                            border.width: 2
                            border.color: modeRow.selected ? Theme.primary : Theme.textMuted
                            Rectangle {
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                radius: 5
                                color: Theme.primary
                                visible: modeRow.selected
                            }
                        }
                    }
                }
                RowDivider { }
                SettingRow {
                    id: languageRow
                    objectName: "languageRow"
                    readonly property var current: vm.languages[vm.languageIndexOf(page.theme ? page.theme.languageCode : "")]
                    glyph: "language"
                    title: S.upper(S.appLanguage, S.languageCode)
                    tappable: true
                    Accessible.name: S.appLanguage + ": " + languageRow.current.nativeName
                    onTapped: languageSheet.open()
                    Label {
                        objectName: "currentLanguage"
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: page.flagText(languageRow.current) + " " + languageRow.current.nativeName
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: 800
                    }
                    MaterialIcon {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        glyph: S.rightToLeft ? "chevron_left" : "chevron_right"
                        size: 20
                        color: Theme.primary
                    }
                }
                RowDivider { }
                SwitchRow {
                    switchName: "spellCheckSwitch"
                    value: page.theme ? page.theme.spellCheckEnabled : true
                    glyph: "spellcheck"
                    glyphColor: checked ? Theme.primary : Theme.tone(Theme.textMuted, 0.3)
                    title: S.upper(S.checkSpelling, S.languageCode)
                    onToggled: on => page.theme.chooseSpellCheckEnabled(on)
                }
            }

            // 3. User terminal
            Section {
                heading: S.userTerminal
                SettingRow {
                    objectName: "operatorRow"
                    glyph: "badge"
                    title: S.operatorId
                    subtitle: page.auth && page.auth.userNumber !== "" ? page.auth.userNumber : "-"
                    monospaceSubtitle: true
                    subtitleSize: 13
                }
                SettingRow {
                    objectName: "deviceProtocolRow"
                    glyph: "fingerprint"
                    title: S.deviceProtocol
                    subtitle: page.auth && page.auth.deviceId !== "" ? page.auth.deviceId : "-"
                    monospaceSubtitle: true
                    subtitleSize: 11
                    AppIconButton {
                        objectName: "copyDeviceIdButton"
                        iconName: ""
                        ToolTip.text: S.terminalIdCopied
                        onClicked: vm.copyDeviceId()
                        MaterialIcon {
                            anchors.centerIn: parent
                            glyph: "content_copy"
                            size: 20
                            color: Theme.textMuted
                        }
                    }
                }
            }

            // 4. Access points
            Section {
                heading: S.accessPoints
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 56
                    visible: deviceList.loading && !deviceList.loaded
                    AppSpinner {
                        anchors.centerIn: parent
                        color: Theme.secondary
                        strokeWidth: 2
                    }
                }
                SettingRow {
                    objectName: "devicesFailed"
                    visible: deviceList.loaded && deviceList.error !== ""
                    glyph: "error_outline"
                    glyphColor: Theme.error
                    title: S.failedToLoadDevices
                    subtitle: deviceList.error
                }
                SettingRow {
                    objectName: "noDevices"
                    visible: deviceList.loaded && deviceList.error === "" && deviceList.count === 0
                    glyph: "info_outline"
                    glyphColor: Theme.tone(Theme.textMuted, 0.5)
                    title: S.noOtherDevices
                }
                Repeater {
                    model: deviceList.error === "" ? deviceList.devices : []
                    ColumnLayout {
                        id: deviceItem
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        RowDivider { visible: deviceItem.index > 0 }
                        SettingRow {
                            objectName: "device_" + deviceItem.modelData.deviceId
                            glyph: deviceItem.modelData.isCurrent ? "phonelink_ring" : "phonelink_off"
                            glyphColor: deviceItem.modelData.isCurrent ? Theme.secondary : Theme.tone(Theme.textMuted, 0.4)
                            title: deviceItem.modelData.title
                            subtitle: deviceItem.modelData.accessText
                            subtitleSize: 11
                            Rectangle {
                                visible: deviceItem.modelData.isCurrent
                                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                width: activeLabel.implicitWidth + 16
                                height: 22
                                radius: 11
                                color: Theme.tone(Theme.secondary, 0.15)
                                Label {
                                    id: activeLabel
                                    anchors.centerIn: parent
                                    text: S.active
                                    color: Theme.secondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 10
                                    font.weight: 900
                                    font.letterSpacing: Theme.tracking(text, 1)
                                }
                            }
                            AppIconButton {
                                objectName: "removeDeviceButton"
                                visible: !deviceItem.modelData.isCurrent
                                enabled: !deviceList.removing
                                ToolTip.text: S.removeDevice
                                onClicked: removeDialog.ask(deviceItem.modelData.deviceId, deviceItem.modelData.title)
                                MaterialIcon {
                                    anchors.centerIn: parent
                                    glyph: "close"
                                    size: 20
                                    color: Theme.error
                                }
                            }
                        }
                    }
                }
            }

            // 5. Notifications
            Section {
                heading: S.notificationsAndReminders
                SwitchRow {
                    switchName: "notificationsSwitch"
                    value: page.theme ? page.theme.notificationsEnabled : true
                    glyph: "notifications_active"
                    glyphColor: checked ? Theme.primary : Theme.tone(Theme.textMuted, 0.3)
                    title: S.upper(S.notifications, S.languageCode)
                    subtitle: S.notificationSubtitle
                    onToggled: on => page.theme.chooseNotificationsEnabled(on)
                }
            }

            // 6. Auto sync
            Section {
                heading: S.autoSync
                SettingRow {
                    objectName: "syncIntervalRow"
                    glyph: "timer"
                    title: S.syncInterval
                    subtitle: S.everyMinutes(page.theme ? page.theme.autoSyncInterval : 5)
                    AppComboBox {
                        id: intervalBox
                        objectName: "syncIntervalBox"
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        implicitWidth: 190
                        model: vm.syncIntervals
                        currentIndex: vm.syncIntervals.indexOf(page.theme ? page.theme.autoSyncInterval : 5)
                        displayText: page.intervalText(page.theme ? page.theme.autoSyncInterval : 5)
                        entryText: minutes => page.intervalText(minutes)
                        onActivated: index => page.theme.chooseAutoSyncInterval(vm.syncIntervals[index])
                    }
                }
            }

            // 7. Security layer
            Section {
                heading: S.securityLayer
                SwitchRow {
                    id: lockRow
                    switchName: "biometricSwitch"
                    // Follows the lock, which changes only once the user is authenticated.
                    value: page.security ? page.security.biometricEnabled : false
                    switchEnabled: page.security ? page.security.biometricAvailable : false
                    glyph: "fingerprint"
                    glyphColor: checked ? Theme.primary : Theme.tone(Theme.textMuted, 0.3)
                    title: S.biometricLock
                    subtitle: S.biometricSubtitle
                    onToggled: on => page.security.requestToggle(on, S.biometricReason)
                }
            }

            // 8. Sync and data
            Section {
                heading: S.syncAndData
                SettingRow {
                    objectName: "syncStatusRow"
                    glyph: page.apiStatus === "online" ? "cloud_done" : page.apiStatus === "offline" ? "cloud_off" : "cloud_sync"
                    glyphColor: page.apiStatus === "online" ? Theme.success : page.apiStatus === "offline" ? Theme.error : Theme.orange
                    title: S.syncStatusMetric
                    subtitle: page.apiStatus === "online" ? S.onlineSynced : page.apiStatus === "offline" ? S.offlinePending : S.apiConnecting
                    Item {
                        objectName: "pendingBadge"
                        visible: page.pendingCount >= 1
                        width: 40
                        height: 32
                        MaterialIcon {
                            anchors.centerIn: parent
                            glyph: "sync_problem"
                            color: Theme.orange
                            size: 22
                        }
                        Rectangle {
                            x: parent.width - width
                            y: 0
                            width: Math.max(16, badgeText.implicitWidth + 8)
                            height: 16
                            radius: 8
                            color: Theme.error
                            Label {
                                id: badgeText
                                anchors.centerIn: parent
                                text: page.pendingCount
                                color: "white"
                                font.pixelSize: 10
                                font.weight: 800
                            }
                        }
                    }
                }
                RowDivider { visible: page.pendingCount > 0 }
                SettingRow {
                    objectName: "manualSyncRow"
                    visible: page.pendingCount > 0
                    glyph: "sync"
                    glyphColor: Theme.indigo
                    title: S.manualSync
                    subtitle: S.pendingOperations(page.pendingCount)
                    SmallButton {
                        objectName: "syncNowButton"
                        text: S.syncNow
                        tint: Theme.indigo
                        busy: vm.syncing
                        enabled: !vm.syncing
                        onClicked: vm.syncNow()
                    }
                }
                RowDivider { }
                SwitchRow {
                    switchName: "wifiOnlySwitch"
                    value: page.theme ? page.theme.syncWifiOnly : false
                    glyph: "wifi"
                    title: S.wifiOnly
                    subtitle: S.limitMobileData
                    onToggled: on => page.theme.chooseSyncWifiOnly(on)
                }
                RowDivider { }
                SettingRow {
                    id: statsRow
                    objectName: "storageRow"
                    glyph: "storage"
                    title: S.storageStats
                    subtitle: vm.statsLoading ? S.calculating
                                                 : S.storageInfo(vm.statsLoaded ? vm.totalNotes : 0,
                                                                 vm.statsLoaded ? vm.cacheSize : "0 KB")
                    AppIconButton {
                        objectName: "refreshStatsButton"
                        ToolTip.text: S.refresh
                        onClicked: vm.loadStorageStats()
                        MaterialIcon {
                            anchors.centerIn: parent
                            glyph: "refresh"
                            size: 20
                            color: Theme.textMuted
                        }
                    }
                }
                RowDivider { }
                SettingRow {
                    objectName: "clearCacheRow"
                    glyph: "cleaning_services"
                    glyphColor: Theme.orange
                    title: S.clearCache
                    subtitle: S.resetLocalData
                    tappable: true
                    onTapped: clearDialog.open()
                }
                RowDivider { }
                SettingRow {
                    objectName: "backupRow"
                    glyph: "backup"
                    title: S.dataBackup
                    subtitle: S.exportNotes
                    SmallButton {
                        objectName: "exportButton"
                        text: S.export
                        onClicked: vm.exportNotes()
                    }
                }
                RowDivider { }
                SettingRow {
                    objectName: "exportNotesRow"
                    glyph: "file_upload"
                    title: S.exportNotesMenu
                    subtitle: S.exportNotesSubtitle
                    tappable: true
                    onTapped: portingDialog.openFor(false)
                }
                RowDivider { }
                SettingRow {
                    objectName: "importNotesRow"
                    glyph: "file_download"
                    title: S.importNotesMenu
                    subtitle: S.importNotesSubtitle
                    tappable: true
                    onTapped: portingDialog.openFor(true)
                }
            }

            // 9. About and support
            Section {
                heading: S.aboutAndSupport
                SettingRow {
                    objectName: "aboutRow"
                    glyph: "info_outline"
                    title: S.aboutApp
                    subtitle: page.versionText
                    tappable: true
                    onTapped: aboutDialog.open()
                }
                RowDivider { }
                SettingRow {
                    objectName: "reportBugRow"
                    glyph: "bug_report"
                    title: S.reportBug
                    subtitle: S.havingIssues
                    tappable: true
                    onTapped: page.showMessage(S.supportEmail, "info", 0)
                    MaterialIcon { glyph: "open_in_new"; size: 18; color: Theme.textMuted }
                }
                RowDivider { }
                SettingRow {
                    objectName: "privacyRow"
                    glyph: "shield"
                    title: S.privacyPolicy
                    tappable: true
                    onTapped: page.showMessage(S.privacyLink, "info", 0)
                    MaterialIcon { glyph: "open_in_new"; size: 18; color: Theme.textMuted }
                }
            }

            // 10. Footer
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: column.width
                Layout.topMargin: 16
                spacing: 0
                Label {
                    objectName: "footerVersion"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: vm.appVersion === "" ? S.loading : S.footerVersion(vm.appVersion, vm.buildNumber)
                    color: Theme.text
                    opacity: 0.4
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: 700
                    font.letterSpacing: Theme.tracking(text, 1.5)
                }
                Label {
                    objectName: "footerInfo"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: S.footerInfo(page.notes ? page.notes.deviceCount : 0,
                                       vm.addressText(page.auth ? page.auth.baseUrl : ""))
                    color: Theme.text
                    opacity: 0.3
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    wrapMode: Text.WrapAnywhere
                    horizontalAlignment: Text.AlignHCenter
                }
                FooterButton {
                    objectName: "terminateSessionButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                    glyph: "power_settings_new"
                    tint: Theme.error
                    weight: 900
                    text: S.terminateSession
                    onClicked: page.signOutRequested()
                }
                FooterButton {
                    objectName: "deleteAccountButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    Layout.bottomMargin: 32
                    glyph: "delete_forever"
                    tint: page.redAccent
                    text: S.deleteAccountPermanently
                    onClicked: deleteDialog.open()
                }
            }
        }
    }

    // ---- Dialogs, sheets and pickers
    FileDialog {
        id: imagePicker
        property bool forLogo: false
        function pickFor(logo) {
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
        function ask(id, name) {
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

    AppDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        parent: Overlay.overlay
        header: RowLayout {
            spacing: 12
            Item { implicitWidth: 12 }
            Rectangle {
                Layout.topMargin: 24
                implicitWidth: 40
                implicitHeight: 40
                radius: 8
                color: Theme.tone(Theme.primary, 0.2)
                MaterialIcon { anchors.centerIn: parent; glyph: "sticky_note_2"; color: Theme.primary; size: 24 }
            }
            Label {
                Layout.topMargin: 24
                Layout.fillWidth: true
                text: "Tavrix Notes"
                color: Theme.text
                font: Theme.titleLarge
            }
        }
        contentItem: ColumnLayout {
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: page.versionText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: 800
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: S.aboutDescription
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Rectangle { Layout.fillWidth: true; Layout.topMargin: 16; implicitHeight: 1; color: Theme.divider }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: S.copyright
                color: Theme.text
                opacity: 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 11
                wrapMode: Text.WordWrap
            }
        }
        footer: DialogActions {
            AppButton {
                variant: "text"
                text: S.upper(S.close, S.languageCode)
                onClicked: aboutDialog.close()
            }
        }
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
