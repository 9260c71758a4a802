import QtQuick
import TavrixNotes

// Settings, notifications and reminders: the one switch.
SettingsSection {
    id: section
    required property ThemeController theme

    heading: S.notificationsAndReminders
    SwitchRow {
        switchName: "notificationsSwitch"
        value: section.theme ? section.theme.notificationsEnabled : true
        glyph: "notifications_active"
        glyphColor: checked ? Theme.primary : Theme.tone(Theme.textMuted, 0.3)
        title: S.upper(S.notifications, S.languageCode)
        subtitle: S.notificationSubtitle
        onToggled: on => section.theme.chooseNotificationsEnabled(on)
    }
}

