import QtQuick
import QtQuick.Controls
import TavrixNotes

// The language choice of the sign-in pages' top bar: a globe and the current language's code; it opens
// the settings' language sheet. `chosen(code)` asks the host to switch (the theme controller stores it).
AbstractButton {
    id: button
    // The language shown as current (the application's).
    property string languageCode: S.languageCode
    readonly property alias sheet: languageSheet
    signal chosen(string code)

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: S.language + ": " + (languageList.languages[languageList.languageIndexOf(languageCode)] || {}).nativeName
    ToolTip.text: S.language
    ToolTip.visible: hovered
    ToolTip.delay: 500
    onClicked: languageSheet.open()

    SettingsModel { id: languageList }

    contentItem: Row {
        id: row
        spacing: 6
        MaterialIcon { anchors.verticalCenter: parent.verticalCenter; glyph: "language"; size: 20; color: Theme.textMuted }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.languageCode.toUpperCase()
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: 800
        }
    }
    background: Rectangle {
        radius: height / 2
        color: button.down ? Theme.tone(Theme.text, 0.12) : button.hovered ? Theme.tone(Theme.text, 0.06) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.secondary
    }

    LanguageSheet {
        id: languageSheet
        objectName: "signInLanguageSheet"
        parent: Overlay.overlay
        languages: languageList.languages
        currentIndex: languageList.languageIndexOf(button.languageCode)
        onChosen: code => button.chosen(code)
    }
}
