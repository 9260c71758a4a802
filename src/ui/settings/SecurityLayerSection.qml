import QtQuick
import TavrixNotes

// Settings, security layer: the biometric lock.
SettingsSection {
    id: section
    required property SecurityController security

    heading: S.securityLayer
    SwitchRow {
        id: lockRow
        switchName: "biometricSwitch"
        // Follows the lock, which changes only once the user is authenticated.
        value: section.security ? section.security.biometricEnabled : false
        switchEnabled: section.security ? section.security.biometricAvailable : false
        glyph: "fingerprint"
        glyphColor: checked ? Theme.primary : Theme.tone(Theme.textMuted, 0.3)
        title: S.biometricLock
        subtitle: S.biometricSubtitle
        onToggled: on => section.security.requestToggle(on, S.biometricReason)
    }
}

