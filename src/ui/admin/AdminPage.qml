import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavrixNotes

// The administration view, pushed over the login page: key entry, then the users, statistics and
// moderation tabs. The key lives only in the `AdminSession` (memory) and is forgotten when the page closes.
Page {
    id: page
    objectName: "adminPage"
    property ApiService api: App.api
    readonly property bool keyAccepted: adminSession.keyAccepted
    // The view's texts are Turkish whatever the application language: laid out left to right.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    // The controls' own accents (tab indicator, text cursor) in the view's cyan, on dark, in either theme.
    Material.theme: Material.Dark
    Material.accent: AdminColors.cyan

    function notify(text: string, kind: string) { notice.show(text, kind) }
    // Back to the login page; the page is destroyed after the transition, and the key with it.
    function close(): void {
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    // Escape leaves the view; an open dialog or menu takes its own Escape first.
    Shortcut { sequence: "Escape"; enabled: page.visible; onActivated: page.close() }

    AdminSession {
        id: adminSession
        objectName: "adminSession"
        api: page.api
        onRefused: page.notify("Giriş başarısız: Yetkisiz Erişim Terminali.", "error")
        // The typed key is not kept in the field once accepted.
        onKeyAcceptedChanged: if (keyAccepted) keyField.clear()
    }
    Component.onDestruction: adminSession.clear()

    background: Rectangle {
        color: AdminColors.background
        Rectangle {   // faint cyan glow at the top
            visible: !adminSession.keyAccepted
            anchors.left: parent.left
            anchors.right: parent.right
            height: parent.height * 0.45
            gradient: Gradient {
                GradientStop { position: 0; color: AdminColors.faded(AdminColors.cyan, 0.14) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    component BackButton: AbstractButton {
        id: back
        implicitWidth: 44
        implicitHeight: 44
        Accessible.name: "Geri"
        onClicked: page.close()
        contentItem: MaterialIcon { glyph: "arrow_back"; size: 24; color: AdminColors.ink }
        background: Rectangle {
            radius: width / 2
            color: back.down ? Qt.rgba(1, 1, 1, 0.12) : back.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        }
    }

    // ---- Key entry
    Item {
        id: keyEntry
        objectName: "adminKeyEntry"
        anchors.fill: parent
        visible: !adminSession.keyAccepted

        BackButton {
            objectName: "adminBackButton"
            x: 12
            y: 12
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(400, parent.width - 48)
            spacing: 0

            TavrixLogo {
                Layout.alignment: Qt.AlignHCenter
                size: 96
                source: "qrc:/assets/logos/tavrix_notes_light.png"
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                text: "TAVRIX NOTES"
                color: AdminColors.ink
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.weight: 900
                font.letterSpacing: 4
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                text: "YÖNETİCİ GİRİŞİ"
                color: AdminColors.cyan
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: 700
                font.letterSpacing: 6
            }

            TextField {
                id: keyField
                objectName: "adminKeyField"
                Layout.fillWidth: true
                Layout.maximumWidth: 400
                Layout.topMargin: 40
                implicitHeight: 56
                enabled: !adminSession.checking
                echoMode: TextInput.Password
                passwordCharacter: "•"
                // No suggestions, no learning, no clipboard copy of a hidden text.
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhHiddenText
                placeholderText: "YÖNETİCİ ANAHTARI"
                placeholderTextColor: AdminColors.inkFainter
                color: AdminColors.cyan
                selectionColor: AdminColors.faded(AdminColors.cyan, 0.35)
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.letterSpacing: 4
                leftPadding: 52
                rightPadding: 16
                verticalAlignment: TextInput.AlignVCenter
                // Enter does nothing: only the button submits.
                Keys.onReturnPressed: event => event.accepted = true
                Keys.onEnterPressed: event => event.accepted = true
                background: Rectangle {
                    radius: 14
                    color: AdminColors.field
                    border.width: keyField.activeFocus ? 2 : 1
                    border.color: keyField.activeFocus ? AdminColors.cyan : AdminColors.faded(AdminColors.cyan, 0.3)
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        glyph: "vpn_key"
                        size: 22
                        color: AdminColors.cyan
                    }
                }
            }

            AbstractButton {
                id: submitButton
                objectName: "adminSubmitButton"
                Layout.fillWidth: true
                Layout.maximumWidth: 400
                Layout.topMargin: 20
                implicitHeight: 55
                enabled: !adminSession.checking
                onClicked: adminSession.submit(keyField.text)
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        visible: !adminSession.checking
                        MaterialIcon { glyph: "lock_open"; size: 22; color: "black"; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "DOĞRULA VE GİR"
                            color: "black"
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.weight: 900
                            font.letterSpacing: 2
                        }
                    }
                    AppSpinner {
                        anchors.centerIn: parent
                        visible: adminSession.checking
                        size: 22
                        color: "black"
                    }
                }
                background: Rectangle {
                    radius: 14
                    color: submitButton.down ? Qt.darker(AdminColors.cyan, 1.2) : AdminColors.cyan
                    border.width: submitButton.visualFocus ? 2 : 0
                    border.color: "white"
                }
            }
        }
    }

    // ---- Administration
    Item {
        id: administration
        objectName: "adminConsole"
        anchors.fill: parent
        visible: adminSession.keyAccepted

        Rectangle {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            height: 112
            color: AdminColors.bar

            BackButton {
                objectName: "adminConsoleBackButton"
                x: 12
                y: 10
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 14
                height: 36
                spacing: 12
                TavrixLogo { size: 28; source: "qrc:/assets/logos/tavrix_notes_light.png"; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "YÖNETİM MERKEZİ"
                    color: AdminColors.cyan
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: 900
                    font.letterSpacing: 3
                }
            }
            TabBar {
                id: tabs
                objectName: "adminTabs"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                background: Rectangle { color: AdminColors.bar }
                Repeater {
                    model: ["KULLANICILAR", "İSTATİSTİK", "DENETİM"]
                    TabButton {
                        id: tab
                        required property string modelData
                        required property int index
                        objectName: "adminTab" + index
                        implicitHeight: 48
                        contentItem: Label {
                            text: tab.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: tab.checked ? AdminColors.cyan : Qt.rgba(1, 1, 1, 0.45)
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: 800
                            font.letterSpacing: 1.5
                        }
                        background: Rectangle {
                            color: "transparent"
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 3
                                color: AdminColors.cyan
                                visible: tab.checked
                            }
                        }
                    }
                }
            }
        }

        StackLayout {
            id: body
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: tabs.currentIndex
            onCurrentIndexChanged: {
                if (currentIndex === 1) statsLoader.seen = true
                if (currentIndex === 2) moderationLoader.seen = true
            }

            // Each screen is built, and loads, when its tab is first shown, and then kept.
            Loader {
                active: adminSession.keyAccepted
                sourceComponent: UsersScreen {
                    session: adminSession
                    onNotice: (text, kind) => page.notify(text, kind)
                }
            }
            Loader {
                id: statsLoader
                property bool seen: false
                active: adminSession.keyAccepted && seen
                sourceComponent: StatsScreen {
                    session: adminSession
                    onNotice: (text, kind) => page.notify(text, kind)
                }
            }
            Loader {
                id: moderationLoader
                property bool seen: false
                active: adminSession.keyAccepted && seen
                sourceComponent: ModerationScreen {
                    session: adminSession
                    shown: body.currentIndex === 2 && page.visible
                    onNotice: (text, kind) => page.notify(text, kind)
                }
            }
        }
    }

    AdminNotice { id: notice; objectName: "adminNotice" }
}
