import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Shown while a new account waits for an administrator. `auth` is the sign-in state object
// (requestLogout()); signing out brings the login page back.
Item {
    id: page
    property var auth: null

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    // A soft diagonal wash of the primary and secondary colours.
    Rectangle {
        anchors.centerIn: parent
        width: Math.hypot(parent.width, parent.height)
        height: width
        rotation: -45
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.tone(Theme.primary, 0.16) }
            GradientStop { position: 0.5; color: Theme.tone(Theme.primary, 0.03) }
            GradientStop { position: 1; color: Theme.tone(Theme.secondary, 0.14) }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(460, flick.width - 48)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(48, (flick.contentHeight - implicitHeight) / 2)
            spacing: 0

            TavrixLogo {
                Layout.alignment: Qt.AlignHCenter
                size: 86
            }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                implicitWidth: badgeRow.implicitWidth + 28
                implicitHeight: badgeRow.implicitHeight + 12
                radius: height / 2
                color: Theme.tone(Theme.orange, 0.14)
                border.width: 1
                border.color: Theme.tone(Theme.orange, 0.45)
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon { name: "admin"; size: 16; color: Theme.orange; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        text: S.adminApprovalRequired
                        color: Theme.orange
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: 900
                        font.letterSpacing: Theme.tracking(text, 1.5)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 20
                text: S.waitingForApproval
                color: Theme.text
                font: Theme.headlineMedium
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: S.pendingApprovalDesc
                color: Theme.textMuted
                font: Theme.bodyLarge
                lineHeight: Theme.bodyLargeLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: S.pendingApprovalSubDesc
                color: Theme.tone(Theme.textMuted, 0.7)
                font: Theme.bodyMedium
                lineHeight: Theme.bodyMediumLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            AppButton {
                objectName: "backToLoginButton"
                Layout.fillWidth: true
                Layout.topMargin: 28
                text: S.backToLogin
                onClicked: if (page.auth) page.auth.requestLogout()
            }
            AppButton {
                objectName: "checkStatusButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                variant: "text"
                text: S.checkStatus
                onClicked: notice.show(S.statusChecked, "info")
            }
        }
    }

    AppNotice { id: notice; objectName: "notice" }
}
