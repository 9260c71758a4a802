#pragma once

#include <QString>

#include <optional>

namespace tavrix {

enum class NotesViewMode { list, grid };

// The box "settings_v1". A stored value of the wrong type throws RecordError (readViewMode never fails
// on a bad value); store errors throw StoreError.
class SettingsCache
{
public:
    static constexpr const char *kBox = "settings_v1";

    static void ensureInitialized();

    static std::optional<QString> readThemeMode();
    static void writeThemeMode(const QString &mode);
    static std::optional<qint64> readAccentColor();
    static void writeAccentColor(qint64 argb);
    static std::optional<QString> readLanguage();
    static void writeLanguage(const QString &code);
    static bool readSyncWifiOnly();
    static void writeSyncWifiOnly(bool on);
    static bool readNotificationsEnabled();
    static void writeNotificationsEnabled(bool on);
    static bool readSpellCheckEnabled();
    static void writeSpellCheckEnabled(bool on);
    static qint64 readAutoSyncInterval();
    static void writeAutoSyncInterval(qint64 minutes);
    static NotesViewMode readViewMode();
    static void writeViewMode(NotesViewMode mode);
};

} // namespace tavrix
