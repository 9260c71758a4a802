import QtQuick
import QtQuick.Controls
import TavrixNotes

// Settings, sync and data: the connection, the pending operations and a manual sync, Wi-Fi only, the
// local store's figures, clearing it, the backup, and the export and import of notes.
SettingsSection {
    id: section
    required property SettingsModel model
    required property ThemeController theme
    required property string apiStatus
    required property int pendingCount
    // The confirmation of clearing the local store.
    signal clearRequested()
    // The export (false) or import (true) of notes.
    signal portingRequested(bool importing)

    heading: S.syncAndData
    SettingRow {
        objectName: "syncStatusRow"
        glyph: section.apiStatus === "online" ? "cloud_done" : section.apiStatus === "offline" ? "cloud_off" : "cloud_sync"
        glyphColor: section.apiStatus === "online" ? Theme.success : section.apiStatus === "offline" ? Theme.error : Theme.orange
        title: S.syncStatusMetric
        subtitle: section.apiStatus === "online" ? S.onlineSynced : section.apiStatus === "offline" ? S.offlinePending : S.apiConnecting
        Item {
            objectName: "pendingBadge"
            visible: section.pendingCount >= 1
            width: 40
            height: 32
            MaterialIcon {
                anchors.centerIn: parent
                glyph: "sync_problem"
                color: Theme.orange
                size: 22
            }
            Rectangle {
                x: parent.width - width
                y: 0
                width: Math.max(16, badgeText.implicitWidth + 8)
                height: 16
                radius: 8
                color: Theme.error
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: section.pendingCount
                    color: "white"
                    font.pixelSize: 10
                    font.weight: 800
                }
            }
        }
    }
    RowDivider { visible: section.pendingCount > 0 }
    SettingRow {
        objectName: "manualSyncRow"
        visible: section.pendingCount > 0
        glyph: "sync"
        glyphColor: Theme.indigo
        title: S.manualSync
        subtitle: S.pendingOperations(section.pendingCount)
        SmallButton {
            objectName: "syncNowButton"
            text: S.syncNow
            tint: Theme.indigo
            busy: section.model.syncing
            enabled: !section.model.syncing
            onClicked: section.model.syncNow()
        }
    }
    RowDivider { }
    SwitchRow {
        switchName: "wifiOnlySwitch"
        value: section.theme ? section.theme.syncWifiOnly : false
        glyph: "wifi"
        title: S.wifiOnly
        subtitle: S.limitMobileData
        onToggled: on => section.theme.chooseSyncWifiOnly(on)
    }
    RowDivider { }
    SettingRow {
        id: statsRow
        objectName: "storageRow"
        glyph: "storage"
        title: S.storageStats
        subtitle: section.model.statsLoading ? S.calculating
                                     : S.storageInfo(section.model.statsLoaded ? section.model.totalNotes : 0,
                                                     section.model.statsLoaded ? section.model.cacheSize : "0 KB")
        AppIconButton {
            objectName: "refreshStatsButton"
            ToolTip.text: S.refresh
            onClicked: section.model.loadStorageStats()
            MaterialIcon {
                anchors.centerIn: parent
                glyph: "refresh"
                size: 20
                color: Theme.textMuted
            }
        }
    }
    RowDivider { }
    SettingRow {
        objectName: "clearCacheRow"
        glyph: "cleaning_services"
        glyphColor: Theme.orange
        title: S.clearCache
        subtitle: S.resetLocalData
        tappable: true
        onTapped: section.clearRequested()
    }
    RowDivider { }
    SettingRow {
        objectName: "backupRow"
        glyph: "backup"
        title: S.dataBackup
        subtitle: S.exportNotes
        SmallButton {
            objectName: "exportButton"
            text: S.export
            onClicked: section.model.exportNotes()
        }
    }
    RowDivider { }
    SettingRow {
        objectName: "exportNotesRow"
        glyph: "file_upload"
        title: S.exportNotesMenu
        subtitle: S.exportNotesSubtitle
        tappable: true
        onTapped: section.portingRequested(false)
    }
    RowDivider { }
    SettingRow {
        objectName: "importNotesRow"
        glyph: "file_download"
        title: S.importNotesMenu
        subtitle: S.importNotesSubtitle
        tappable: true
        onTapped: section.portingRequested(true)
    }
}

