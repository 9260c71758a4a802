import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Settings, system engine: the theme mode, the language and the spell check.
SettingsSection {
    id: section
    required property SettingsModel model
    required property ThemeController theme
    // The language sheet.
    signal languageRequested()

    readonly property string languageCode: model.languageCodeOf(theme ? theme.languageCode : "")
    // Flags are emoji; without a colour emoji font they would show as boxes, so the code stands in.
    readonly property bool emojiFlags: Qt.fontFamilies().some(f => f.indexOf("Emoji") >= 0)
    readonly property string flagText: emojiFlags ? model.languageFlagOf(languageCode) : languageCode.toUpperCase()
    readonly property string languageName: model.languageNameOf(languageCode)

    // A theme mode, a radio button.
    component ModeRow: SettingRow {
        id: modeRow
        required property string mode
        required property bool selected
        objectName: "modeRow_" + mode
        Accessible.role: Accessible.RadioButton
        Accessible.checkable: true
        Accessible.checked: selected
        glyphColor: selected ? Theme.primary : Theme.textMuted
        tappable: true
        onTapped: App.chooseThemeMode(mode)
        Rectangle {
            width: 22
            height: 22
            radius: 11
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            color: "transparent"
            border.width: 2
            border.color: modeRow.selected ? Theme.primary : Theme.textMuted
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: Theme.primary
                visible: modeRow.selected
            }
        }
    }

    heading: S.systemEngine
    ModeRow {
        mode: "system"
        selected: section.theme !== null && section.theme.modeName === mode
        glyph: "brightness_auto"
        title: S.systemDefault
    }
    ModeRow {
        mode: "dark"
        selected: section.theme !== null && section.theme.modeName === mode
        glyph: "dark_mode"
        title: S.cyberDark
    }
    ModeRow {
        mode: "light"
        selected: section.theme !== null && section.theme.modeName === mode
        glyph: "light_mode"
        title: S.pureLight
    }
    RowDivider { }
    SettingRow {
        id: languageRow
        objectName: "languageRow"
        glyph: "language"
        title: S.upper(S.appLanguage, S.languageCode)
        tappable: true
        Accessible.name: S.appLanguage + ": " + section.languageName
        onTapped: section.languageRequested()
        Label {
            objectName: "currentLanguage"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: section.flagText + " " + section.languageName
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: 800
        }
        MaterialIcon {
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            glyph: S.rightToLeft ? "chevron_left" : "chevron_right"
            size: 20
            color: Theme.primary
        }
    }
    RowDivider { }
    SwitchRow {
        switchName: "spellCheckSwitch"
        value: section.theme ? section.theme.spellCheckEnabled : true
        glyph: "spellcheck"
        glyphColor: checked ? Theme.primary : Theme.tone(Theme.textMuted, 0.3)
        title: S.upper(S.checkSpelling, S.languageCode)
        onToggled: on => section.theme.chooseSpellCheckEnabled(on)
    }
}
