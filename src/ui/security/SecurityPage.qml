import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The account's signed-in devices (signing the others out), the app lock's switch and the security log,
// on a near-black page with a red glow.
Page {
    id: page
    objectName: "securityPage"
    property AuthController auth: App.auth
    property SecurityController security: App.security

    readonly property color ink: SecurityColors.ink
    readonly property color inkMuted: SecurityColors.inkMuted
    readonly property color red: SecurityColors.red
    readonly property color cyan: SecurityColors.cyan

    function showError(text: string) {
        notice.show(text, "error")
    }

    DeviceList {
        id: deviceList
        objectName: "securityDevices"
        api: App.api
        currentDeviceId: page.auth ? page.auth.deviceId : ""
        onLoadFailed: message => page.showError(S.failedToLoadDevices + ": " + message)
        onRemoveFinished: (ok, message) => { if (!ok) page.showError(S.error + ": " + message) }
    }
    Component.onCompleted: deviceList.load()

    background: Rectangle {
        color: "#07070B"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 260
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.94, 0.27, 0.27, 0.16) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    header: ToolBar {
        background: null
        height: 56
        Label {
            anchors.centerIn: parent
            text: S.zeroTrustSecurity
            color: SecurityColors.ink
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: 900
            font.letterSpacing: Theme.tracking(text, 1)
        }
        AppIconButton {
            id: refreshDevicesButton
            objectName: "refreshDevicesButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            enabled: !deviceList.loading
            ToolTip.text: S.refresh
            onClicked: deviceList.load()
            MaterialIcon {
                anchors.centerIn: parent
                glyph: "refresh"
                size: 22
                color: refreshDevicesButton.enabled ? SecurityColors.ink : Qt.rgba(1, 1, 1, 0.3)
            }
        }
    }

    component Figure: ColumnLayout {
        id: figure
        property string glyph
        property string value
        property string caption
        property string valueName
        Layout.fillWidth: true
        spacing: 4
        MaterialIcon { Layout.alignment: Qt.AlignHCenter; glyph: figure.glyph; size: 22; color: SecurityColors.red }
        Label {
            objectName: figure.valueName
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: figure.value
            color: SecurityColors.ink
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: 900
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: figure.caption
            color: SecurityColors.inkMuted
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: 700
        }
    }
    component SectionHeading: RowLayout {
        id: heading
        property string glyph
        property color tint
        property string text
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 8
        MaterialIcon { glyph: heading.glyph; size: 18; color: heading.tint }
        Label {
            Layout.fillWidth: true
            text: heading.text
            color: SecurityColors.inkMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: 900
            font.letterSpacing: Theme.tracking(text, 2)
            horizontalAlignment: Text.AlignLeft
        }
    }

    Flickable {
        id: flick
        objectName: "securityFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar { }
        // Pulled down past the top: load again.
        onDragEnded: if (contentY < -70 && !deviceList.loading) deviceList.load()

        ColumnLayout {
            id: column
            x: Math.max(16, (flick.width - width) / 2)
            y: 16
            width: Math.min(720, flick.width - 32)
            spacing: 16

            // Status card
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: statusColumn.implicitHeight + 40
                radius: 24
                border.width: 1
                border.color: Qt.rgba(0.94, 0.27, 0.27, 0.45)
                gradient: Gradient {
                    GradientStop { position: 0; color: "#1A0E12" }
                    GradientStop { position: 1; color: "#0D0D14" }
                }
                Rectangle {   // glow
                    anchors.fill: parent
                    anchors.margins: -4
                    z: -1
                    radius: 28
                    color: "transparent"
                    border.width: 4
                    border.color: Qt.rgba(0.94, 0.27, 0.27, 0.12)
                }
                ColumnLayout {
                    id: statusColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12
                    MaterialIcon { Layout.alignment: Qt.AlignHCenter; glyph: "shield"; size: 44; color: SecurityColors.red }
                    Label {
                        Layout.fillWidth: true
                        text: S.zeroTrustActive
                        color: SecurityColors.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 17
                        font.weight: 900
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: S.zeroTrustDesc
                        color: SecurityColors.inkMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Figure { glyph: "devices"; value: deviceList.count; caption: S.device; valueName: "deviceFigure" }
                        Figure { glyph: "verified_user"; value: S.secure; caption: S.status }
                        Figure { glyph: "location_on"; value: "TR"; caption: S.location }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        MaterialIcon {
                            glyph: "fingerprint"
                            size: 26
                            color: lockSwitch.checked ? SecurityColors.red : SecurityColors.inkMuted
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: S.biometricLock
                                color: SecurityColors.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.weight: 900
                                font.letterSpacing: Theme.tracking(text, 1)
                            }
                            Label {
                                objectName: "biometricSubtitle"
                                Layout.fillWidth: true
                                text: page.security && page.security.biometricAvailable ? S.biometricDesc : S.biometricNotSupported
                                color: SecurityColors.inkMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        AppSwitch {
                            id: lockSwitch
                            objectName: "securityLockSwitch"
                            Accessible.name: S.biometricLock
                            checked: page.security ? page.security.biometricEnabled : false
                            enabled: page.security ? page.security.biometricAvailable : false
                            onToggled: {
                                // Follows the lock, which changes only once the user is authenticated.
                                const wanted = checked
                                checked = Qt.binding(() => page.security ? page.security.biometricEnabled : false)
                                page.security.requestToggle(wanted, S.biometricReason)
                            }
                        }
                    }
                }
            }

            SectionHeading { glyph: "devices"; tint: SecurityColors.cyan; text: S.activeSessions }
            Item {
                Layout.fillWidth: true
                implicitHeight: 64
                visible: deviceList.loading
                AppSpinner { anchors.centerIn: parent; size: 28; color: SecurityColors.cyan }
            }
            Label {
                objectName: "noSessions"
                Layout.fillWidth: true
                visible: !deviceList.loading && deviceList.count === 0
                text: S.noDataToDisplay
                color: SecurityColors.inkMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                topPadding: 16
                bottomPadding: 16
            }
            Repeater {
                model: deviceList.loading ? null : deviceList.rows
                Rectangle {
                    id: tile
                    required property string deviceId
                    required property string title
                    required property bool isCurrent
                    required property string seenText
                    readonly property bool current: isCurrent
                    objectName: "session_" + deviceId
                    Layout.fillWidth: true
                    implicitHeight: 72
                    radius: 18
                    color: current ? Qt.rgba(0.13, 0.83, 0.93, 0.08) : "#12121B"
                    border.width: 1
                    border.color: current ? Qt.rgba(0.13, 0.83, 0.93, 0.5) : Qt.rgba(1, 1, 1, 0.08)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 8
                        spacing: 14
                        Rectangle {
                            implicitWidth: 42
                            implicitHeight: 42
                            radius: 12
                            color: tile.current ? Qt.rgba(0.13, 0.83, 0.93, 0.15) : Qt.rgba(1, 1, 1, 0.05)
                            MaterialIcon {
                                anchors.centerIn: parent
                                glyph: tile.current ? "computer" : "smartphone"
                                size: 22
                                color: tile.current ? SecurityColors.cyan : SecurityColors.inkMuted
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Label {
                                    objectName: "sessionTitle"
                                    Layout.fillWidth: tile.current ? false : true
                                    Layout.maximumWidth: tile.width - 200
                                    text: tile.title
                                    color: SecurityColors.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14
                                    font.weight: 800
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                                Rectangle {
                                    objectName: "thisDeviceBadge"
                                    visible: tile.current
                                    implicitWidth: badge.implicitWidth + 12
                                    implicitHeight: 18
                                    radius: 6
                                    color: Qt.rgba(0.13, 0.83, 0.93, 0.18)
                                    Label {
                                        id: badge
                                        anchors.centerIn: parent
                                        text: S.thisDevice
                                        color: SecurityColors.cyan
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 9
                                        font.weight: 900
                                        font.letterSpacing: Theme.tracking(text, 1)
                                    }
                                }
                                Item { Layout.fillWidth: tile.current }
                            }
                            Label {
                                objectName: "sessionSubtitle"
                                Layout.fillWidth: true
                                text: S.status + ": " + tile.seenText
                                color: SecurityColors.inkMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        AppIconButton {
                            objectName: "revokeButton"
                            visible: !tile.current
                            enabled: !deviceList.removing
                            ToolTip.text: S.revokeAccess
                            onClicked: revokeDialog.ask(tile.deviceId)
                            MaterialIcon { anchors.centerIn: parent; glyph: "logout"; size: 20; color: SecurityColors.red }
                        }
                    }
                }
            }

            SectionHeading { glyph: "history"; tint: Theme.orange; text: S.securityLog }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 120
                radius: 18
                color: "#0D0D14"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.08)
                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 32
                    spacing: 10
                    MaterialIcon { Layout.alignment: Qt.AlignHCenter; glyph: "lock_clock"; size: 30; color: Qt.rgba(1, 1, 1, 0.3) }
                    Label {
                        Layout.fillWidth: true
                        text: S.securityLogSoon
                        color: SecurityColors.inkMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: revokeDialog
        objectName: "revokeDialog"
        property string deviceId
        parent: Overlay.overlay
        function ask(id: string) {
            deviceId = id
            open()
        }
        title: S.logout
        text: S.logoutDeviceConfirm
        cancelText: S.upper(S.cancel, S.languageCode)
        confirmText: S.revokeAccess
        confirmBold: true
        onConfirmed: deviceList.remove(deviceId)
    }

    AppNotice { id: notice; objectName: "securityNotice" }
}
