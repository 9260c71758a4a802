import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Settings: the about dialog (name, version, description, copyright).
AppDialog {
    id: aboutDialog
    required property string versionText
    header: RowLayout {
        spacing: 12
        Item { implicitWidth: 12 }
        Rectangle {
            Layout.topMargin: 24
            implicitWidth: 40
            implicitHeight: 40
            radius: 8
            color: Theme.tone(Theme.primary, 0.2)
            MaterialIcon { anchors.centerIn: parent; glyph: "sticky_note_2"; color: Theme.primary; size: 24 }
        }
        Label {
            Layout.topMargin: 24
            Layout.fillWidth: true
            text: "Tavrix Notes"
            color: Theme.text
            font: Theme.titleLarge
        }
    }
    contentItem: ColumnLayout {
        spacing: 0
        Label {
            Layout.fillWidth: true
            text: aboutDialog.versionText
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: 800
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: S.aboutDescription
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        Rectangle { Layout.fillWidth: true; Layout.topMargin: 16; implicitHeight: 1; color: Theme.divider }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: S.copyright
            color: Theme.text
            opacity: 0.6
            font.family: Theme.fontFamily
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
    }
    footer: DialogActions {
        AppButton {
            variant: "text"
            text: S.upper(S.close, S.languageCode)
            onClicked: aboutDialog.close()
        }
    }
}
