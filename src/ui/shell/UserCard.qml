import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The signed-in user: avatar, name, user number and the sign-out button.
RowLayout {
    id: card
    // undefined: no user name at all ("Untitled"); "" : an empty name.
    property var username
    property string userNumber
    property string profileImageUrl
    readonly property string shownName: username === undefined || username === null ? S.untitled : username
    readonly property string initial: shownName.length > 0 ? S.upper(shownName.charAt(0), S.languageCode) : "?"
    signal signOutRequested()

    spacing: 12

    AppAvatar {
        id: avatar
        objectName: "userAvatar"
        implicitWidth: 36
        implicitHeight: 36
        source: card.profileImageUrl
        Rectangle {
            anchors.fill: parent
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.primary }
                GradientStop { position: 1; color: Theme.secondary }
            }
            Text {
                objectName: "avatarInitial"
                anchors.centerIn: parent
                text: card.initial
                color: Theme.textOnPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: 900
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "userName"
            Layout.fillWidth: true
            text: card.shownName
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
            font: Theme.titleSmall
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            text: card.userNumber
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: "monospace"
            font.pixelSize: 11
            horizontalAlignment: Text.AlignLeft
        }
    }
    ShellIconButton {
        objectName: "signOutButton"
        glyph: "logout"
        tint: Theme.error
        tip: S.logout
        onClicked: card.signOutRequested()
    }
}
