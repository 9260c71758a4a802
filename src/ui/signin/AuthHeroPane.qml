import QtQuick
import QtQuick.Controls
import TavrixNotes

// The picture pane beside the sign-in forms on wide windows: the background picture under a dark
// gradient, and at the bottom start corner an optional logo, the title, a short purple bar and a subtitle.
Item {
    id: hero
    property string subtitle
    property real logoSize: 0   // 0: no logo

    clip: true

    Image {
        anchors.fill: parent
        source: "qrc:/assets/backgrounds/tavrix_bg.png"
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
    }
    // Black from 10 % at the top end corner to 80 % at the bottom start corner.
    Rectangle {
        anchors.centerIn: parent
        width: Math.hypot(parent.width, parent.height)
        height: width
        rotation: hero.LayoutMirroring.enabled ? 45 : -45
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.10) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.80) }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 56
        spacing: 14

        TavrixLogo {
            x: hero.LayoutMirroring.enabled ? parent.width - width : 0
            visible: hero.logoSize > 0
            size: hero.logoSize
            onDark: true
        }
        Label {
            width: parent.width
            text: "Tavrix Notes"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 52
            font.weight: 900
            font.letterSpacing: Theme.tracking(text, -1)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            x: hero.LayoutMirroring.enabled ? parent.width - width : 0
            width: 64; height: 5; radius: 3
            color: Theme.purple
        }
        Label {
            width: Math.min(parent.width, 520)
            x: hero.LayoutMirroring.enabled ? parent.width - width : 0
            text: hero.subtitle
            color: Qt.rgba(1, 1, 1, 0.82)
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: 600
            lineHeight: 1.35
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
