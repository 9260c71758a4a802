import QtQuick
import TavrixNotes

// Settings, auto sync: the interval of the automatic sync.
SettingsSection {
    id: section
    required property SettingsModel model
    required property ThemeController theme
    readonly property int interval: theme ? theme.autoSyncInterval : 5

    // Re-evaluated when the language changes.
    function intervalText(minutes: int): string { return S.languageCode !== "" ? model.intervalLabel(minutes) : "" }

    heading: S.autoSync
    SettingRow {
        objectName: "syncIntervalRow"
        glyph: "timer"
        title: S.syncInterval
        subtitle: S.everyMinutes(section.interval)
        AppComboBox {
            id: intervalBox
            objectName: "syncIntervalBox"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            implicitWidth: 190
            model: section.model.syncIntervals
            currentIndex: section.model.syncIntervalIndexOf(section.interval)
            displayText: section.intervalText(section.interval)
            entryText: minutes => section.intervalText(minutes)
            onActivated: index => section.theme.chooseAutoSyncInterval(section.model.syncIntervalAt(index))
        }
    }
}
