import QtQuick
import TavrixNotes

// Settings, about and support: the version (its dialog on a tap), the support address and the privacy
// policy (both shown as a notice).
SettingsSection {
    id: section
    required property string versionText
    signal aboutRequested()
    signal noticeRequested(string text)

    heading: S.aboutAndSupport
    SettingRow {
        objectName: "aboutRow"
        glyph: "info_outline"
        title: S.aboutApp
        subtitle: section.versionText
        tappable: true
        onTapped: section.aboutRequested()
    }
    RowDivider { }
    SettingRow {
        objectName: "reportBugRow"
        glyph: "bug_report"
        title: S.reportBug
        subtitle: S.havingIssues
        tappable: true
        onTapped: section.noticeRequested(S.supportEmail)
        MaterialIcon { glyph: "open_in_new"; size: 18; color: Theme.textMuted }
    }
    RowDivider { }
    SettingRow {
        objectName: "privacyRow"
        glyph: "shield"
        title: S.privacyPolicy
        tappable: true
        onTapped: section.noticeRequested(S.privacyLink)
        MaterialIcon { glyph: "open_in_new"; size: 18; color: Theme.textMuted }
    }
}

