import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Settings, personalization: the profile photo, the workspace logo and the accent colour.
ColumnLayout {
    id: section
    required property SettingsModel model
    required property AuthController auth
    required property ThemeController theme
    // The image picker, for the profile photo or the workspace logo.
    signal imageRequested(bool logo)

    function accentChosen(index: int, accent: color): bool {
        if (!theme || !theme.hasAccentColor)
            return index === 0
        return Qt.colorEqual(theme.accentColor, accent)
    }
    function chooseAccent(accent: color) {
        if (theme)
            theme.chooseAccentColor(accent)
    }

    // One of the accent colours: a round button, ringed and ticked while chosen.
    component AccentSwatch: Item {
        id: swatch
        required property int index
        required property color accent
        required property string name
        required property bool chosen
        signal picked()
        Layout.fillWidth: true
        implicitHeight: 52
        Rectangle {
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: 28
            color: Theme.tone(swatch.accent, 0.3)
            visible: swatch.chosen
        }
        AbstractButton {
            objectName: "accent" + swatch.index
            property bool chosen: swatch.chosen
            anchors.centerIn: parent
            width: 44
            height: 44
            Accessible.name: swatch.name
            Accessible.checkable: true
            Accessible.checked: swatch.chosen
            onClicked: swatch.picked()
            background: Rectangle {
                radius: 22
                color: swatch.accent
                border.width: swatch.chosen ? 3 : 0
                border.color: "white"
            }
            contentItem: Item {
                AppIcon {
                    anchors.centerIn: parent
                    visible: swatch.chosen
                    name: "tick"
                    color: "white"
                    size: 20
                    strokeWidth: 3
                }
            }
        }
    }

    Layout.fillWidth: true
    spacing: 12
    SettingsSection {
        heading: S.personalization
        SettingRow {
            objectName: "profileRow"
            imageSource: section.auth ? section.auth.profileImageUrl : ""
            imageRound: true
            glyph: "person"
            title: S.profilePhoto
            subtitle: S.changeAvatar
            SmallButton {
                objectName: "changeProfileButton"
                visible: !section.model.profileBusy
                text: S.change
                onClicked: section.imageRequested(false)
            }
            AppSpinner {
                visible: section.model.profileBusy
                color: Theme.primary
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
        }
        RowDivider { }
        SettingRow {
            objectName: "logoRow"
            imageSource: section.auth ? section.auth.workspaceLogoUrl : ""
            glyph: "business"
            glyphColor: Theme.purple
            showFrame: true
            title: S.workspaceLogo
            subtitle: S.reflectIdentity
            SmallButton {
                objectName: "changeLogoButton"
                visible: !section.model.logoBusy
                text: S.change
                tint: Theme.purple
                onClicked: section.imageRequested(true)
            }
            AppSpinner {
                visible: section.model.logoBusy
                color: Theme.purple
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
        }
    }
    SettingsCard {
        Layout.fillWidth: true
        implicitHeight: accentColumn.implicitHeight + 32
        ColumnLayout {
            id: accentColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16
            Label {
                text: S.accentColor
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: 900
                font.letterSpacing: Theme.tracking(text, 1.5)
            }
            RowLayout {
                Layout.fillWidth: true
                AccentSwatch {
                    index: 0
                    accent: "#8B5CF6"
                    name: S.accentPurple
                    chosen: section.accentChosen(index, accent)
                    onPicked: section.chooseAccent(accent)
                }
                AccentSwatch {
                    index: 1
                    accent: "#16C7D9"
                    name: S.accentCyan
                    chosen: section.accentChosen(index, accent)
                    onPicked: section.chooseAccent(accent)
                }
                AccentSwatch {
                    index: 2
                    accent: "#F59E0B"
                    name: S.accentAmber
                    chosen: section.accentChosen(index, accent)
                    onPicked: section.chooseAccent(accent)
                }
                AccentSwatch {
                    index: 3
                    accent: "#EF476F"
                    name: S.accentRaspberry
                    chosen: section.accentChosen(index, accent)
                    onPicked: section.chooseAccent(accent)
                }
                AccentSwatch {
                    index: 4
                    accent: "#10B981"
                    name: S.accentEmerald
                    chosen: section.accentChosen(index, accent)
                    onPicked: section.chooseAccent(accent)
                }
            }
        }
    }
}
