import QtQuick
import QtQuick.Controls
import TavrixNotes

Item {
    id: page
    property string title
    property string subtitle

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.surface }
            GradientStop { position: 1; color: Theme.background }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 0

        TavrixLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 100
            onDark: false
            animate: true
        }
        Item { width: 1; height: 48 }
        Column {
            width: 200
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            AppProgressBar {
                width: parent.width
                indeterminate: true
                barColor: Theme.primary
                trackColor: Theme.tone(Theme.surfaceContainerHighest, 0.3)
            }
            Item { width: 1; height: 24 }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.title
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMedium.pixelSize
                font.weight: 800
                font.letterSpacing: Theme.tracking(text, -0.2)
            }
            Item { width: 1; height: 8 }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.subtitle
                color: Theme.tone(Theme.textMuted, 0.8)
                font: Theme.bodyMedium
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        spacing: 4
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "PEMVANE"
            color: Theme.tone(Theme.text, 0.2)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.labelSmall.pixelSize
            font.weight: 900
            font.letterSpacing: Theme.tracking(text, 4)
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24; height: 2; radius: 1
            color: Theme.tone(Theme.primary, 0.3)
        }
    }
}
