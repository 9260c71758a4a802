import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A fixed presentation of the synchronisation network: its texts and devices are built in (Turkish and
// English, not localized); it reads no state and has no control.
Page {
    id: page
    objectName: "networkPage"

    background: Rectangle { color: Theme.background }
    header: ToolBar {
        background: null
        height: 56
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "ORTAK ÇALIŞMA AĞI"
            color: Theme.text
            font: Theme.titleLarge
        }
    }

    component SmallTitle: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        leftPadding: 4
        color: Theme.textMuted
        opacity: 0.7
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: 900
        font.letterSpacing: Theme.tracking(text, 2)
        horizontalAlignment: Text.AlignLeft
    }
    // A connected terminal: its glyph, name and state in the state's colour.
    component TerminalCard: InfoCard {
        id: terminal
        required property string terminalName
        required property string stateText
        required property string glyph
        required property color tint
        Layout.fillWidth: true
        padding: 14
        RowLayout {
            width: parent.width
            spacing: 14
            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 12
                color: Theme.tone(terminal.tint, 0.14)
                MaterialIcon { anchors.centerIn: parent; glyph: terminal.glyph; size: 22; color: terminal.tint }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: terminal.terminalName
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: 800
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: terminal.stateText
                    color: terminal.tint
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: 700
                }
            }
            MaterialIcon { glyph: "wifi_tethering"; size: 20; color: terminal.tint }
        }
    }
    // A security feature: glyph, title and text.
    component FeatureCard: InfoCard {
        id: feature
        required property string title
        required property string text
        required property string glyph
        required property color tint
        Layout.fillWidth: true
        RowLayout {
            width: parent.width
            spacing: 14
            MaterialIcon { Layout.alignment: Qt.AlignTop; glyph: feature.glyph; size: 26; color: feature.tint }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    Layout.fillWidth: true
                    text: feature.title
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: 800
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    Layout.fillWidth: true
                    text: feature.text
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            x: Math.max(16, (flick.width - width) / 2)
            y: 16
            width: Math.min(720, flick.width - 32)
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: headerColumn.implicitHeight + 48
                radius: 24
                border.width: 1
                border.color: Theme.primary
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.tone(Theme.primary, 0.18) }
                    GradientStop { position: 1; color: Theme.tone(Theme.secondary, 0.08) }
                }
                ColumnLayout {
                    id: headerColumn
                    x: 20
                    y: 24
                    width: parent.width - 40
                    spacing: 10
                    MaterialIcon { Layout.alignment: Qt.AlignHCenter; glyph: "hub"; size: 44; color: Theme.primary }
                    Label {
                        Layout.fillWidth: true
                        text: "GÜVENLİ SENKRONİZASYON AĞI"
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: 900
                        font.letterSpacing: Theme.tracking(text, 1)
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Tüm cihazlarınız arasında kesintisiz ve şifreli veri akışı aktiftir."
                        color: Theme.textMuted
                        font: Theme.bodyMedium
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                }
            }

            SmallTitle { text: "BAĞLI TERMİNALLER" }
            TerminalCard { terminalName: "PC-MAIN-OFFICE"; stateText: "Online"; glyph: "desktop_windows"; tint: Theme.success }
            TerminalCard { terminalName: "MOBILE-X-PRO"; stateText: "Online"; glyph: "smartphone"; tint: Theme.success }
            TerminalCard { terminalName: "TABLET-CREATIVE"; stateText: "Offline"; glyph: "tablet_mac"; tint: Theme.tone(Theme.textMuted, 0.3) }

            SmallTitle { text: "AĞ GÜVENLİĞİ" }
            FeatureCard {
                title: "Zero-Trust Erişim Kontrolü"
                text: "Her cihaz erişimi biyometrik doğrulama ile korunmaktadır."
                glyph: "verified_user"
                tint: "#22D3EE"
            }
            FeatureCard {
                title: "Uçtan Uca Şifreleme (E2EE)"
                text: "Notlarınız AES-256 standardı ile şifrelenerek senkronize edilir."
                glyph: "lock"
                tint: Theme.orange
            }
        }
    }
}
