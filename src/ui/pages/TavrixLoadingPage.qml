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

            Item {
                id: bar
                width: parent.width
                height: 6
                clip: true
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Theme.tone(Theme.surfaceContainerHighest, 0.3)
                }
                Rectangle {
                    id: runner
                    width: bar.width * 0.4
                    height: bar.height
                    radius: 8
                    color: Theme.primary
                    NumberAnimation on x {
                        from: -runner.width; to: bar.width
                        duration: 1400; loops: Animation.Infinite
                        easing.type: Easing.InOutQuad
                    }
                }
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
                font.letterSpacing: -0.2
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
            font.letterSpacing: 4
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24; height: 2; radius: 1
            color: Theme.tone(Theme.primary, 0.3)
        }
    }
}
