/*
 * Settings are single values in the box kBox, read from and written to the store on every call,
 * with no copy kept here. The typed readers and writers go through readKey() and writeKey(), which
 * run the store's bootstrap first, so callers need no setup call of their own. A missing key
 * arrives as nullopt, and the reader decides what that becomes.
 */
#include "cache/settings_cache.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/json_read.h"

namespace tavrix {

namespace {

std::optional<QCborValue> readKey(const char *key)
{
    SettingsCache::ensureInitialized();
    const QCborValue v = Store::instance().read(QString::fromLatin1(SettingsCache::kBox), QString::fromLatin1(key));
    // Undefined is the store's sign for a missing key; a stored null is passed on as a value.
    if (v.isUndefined())
        return std::nullopt;
    return v;
}

void writeKey(const char *key, const QCborValue &value)
{
    SettingsCache::ensureInitialized();
    Store::instance().write(QString::fromLatin1(SettingsCache::kBox), QString::fromLatin1(key), value);
}

std::optional<qint64> strictInteger(const std::optional<QCborValue> &v, const char *key)
{
    if (!v || v->isNull())
        return std::nullopt;
    // Nothing is converted: a stored double such as 5.0 is a type error here, not 5.
    if (!v->isInteger())
        json::typeError(QString::fromLatin1(key), QStringLiteral("int?"), *v);
    return v->toInteger();
}

} // namespace

void SettingsCache::ensureInitialized() { StoreBootstrap::ensureInitialized(); }

std::optional<QString> SettingsCache::readThemeMode()
{
    return json::optText(readKey("theme_mode"), QStringLiteral("theme_mode"));
}
void SettingsCache::writeThemeMode(const QString &mode) { writeKey("theme_mode", mode); }

std::optional<qint64> SettingsCache::readAccentColor() { return strictInteger(readKey("accent_color"), "accent_color"); }
void SettingsCache::writeAccentColor(qint64 argb) { writeKey("accent_color", argb); }

std::optional<QString> SettingsCache::readLanguage()
{
    return json::optText(readKey("language"), QStringLiteral("language"));
}
void SettingsCache::writeLanguage(const QString &code) { writeKey("language", code); }

bool SettingsCache::readSyncWifiOnly()
{
    // The default passed here is off, while the notification and spelling switches pass on.
    return json::boolOr(readKey("sync_wifi_only"), QStringLiteral("sync_wifi_only"), false);
}
void SettingsCache::writeSyncWifiOnly(bool on) { writeKey("sync_wifi_only", on); }

bool SettingsCache::readNotificationsEnabled()
{
    return json::boolOr(readKey("notifications_enabled"), QStringLiteral("notifications_enabled"), true);
}
void SettingsCache::writeNotificationsEnabled(bool on) { writeKey("notifications_enabled", on); }

bool SettingsCache::readSpellCheckEnabled()
{
    return json::boolOr(readKey("spell_check_enabled"), QStringLiteral("spell_check_enabled"), true);
}
void SettingsCache::writeSpellCheckEnabled(bool on) { writeKey("spell_check_enabled", on); }

qint64 SettingsCache::readAutoSyncInterval()
{
    // Missing and null both give 5. A stored number is returned without a range check, so zero or
    // a negative one reaches the caller.
    return strictInteger(readKey("auto_sync_interval"), "auto_sync_interval").value_or(5);
}
void SettingsCache::writeAutoSyncInterval(qint64 minutes) { writeKey("auto_sync_interval", minutes); }

NotesViewMode SettingsCache::readViewMode()
{
    const auto v = readKey("view_mode");
    // A missing key, a value that is not text and an unknown word all fall back to list.
    return v && v->isString() && v->toString() == QLatin1String("grid") ? NotesViewMode::grid : NotesViewMode::list;
}
void SettingsCache::writeViewMode(NotesViewMode mode)
{
    // The mode is stored as a word, so reordering the enum does not change what stored settings
    // mean.
    writeKey("view_mode", mode == NotesViewMode::grid ? QStringLiteral("grid") : QStringLiteral("list"));
}

} // namespace tavrix
