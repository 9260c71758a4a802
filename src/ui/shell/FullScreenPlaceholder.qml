import QtQuick
import QtQuick.Layouts
import TavrixNotes

// A full screen pushed over the shell that is not built yet: a back button, its title and a message.
Rectangle {
    id: screen
    property string title
    property string message
    property string backText: ""
    signal closeRequested()

    color: Theme.background
    focus: true
    Keys.onEscapePressed: closeRequested()

    ShellIconButton {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        glyph: "arrow_back"
        tip: screen.backText
        LayoutMirroring.enabled: false
        rotation: S.rightToLeft ? 180 : 0
        onClicked: screen.closeRequested()
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12
        TavrixLogo { Layout.alignment: Qt.AlignHCenter; size: 72 }
        Text {
            Layout.fillWidth: true
            text: screen.title
            color: Theme.text
            font: Theme.headlineSmall
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: screen.message
            color: Theme.textMuted
            font: Theme.bodyMedium
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
