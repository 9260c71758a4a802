/*
 * Holds the user's settings in memory and ties them to the settings box. Setters and load() share
 * one path: take a snapshot, change the fields, write or read the box, then let notifyIfChanged()
 * compare and emit. The choose methods run the setters inside guarded(), which turns store and
 * record errors into a log line and a signal, while the plain setters let them through. The
 * language also drives the strings table, which is shared with the rest of the application.
 */
#include "state/theme_controller.h"

#include "cache/settings_cache.h"
#include "cache/store.h"
#include "l10n/app_strings.h"
#include "models/record_error.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTheme, "tavrix.theme")

namespace tavrix {

// The comparison covers every field here, so a new setting must be added both to this struct and
// to snapshot(), in the same order; a change to it alone would otherwise emit nothing.
struct ThemeController::Snapshot
{
    Mode mode;
    std::optional<QColor> accent;
    QString language;
    QString country;
    bool wifiOnly;
    bool notifications;
    int interval;
    bool spelling;

    bool operator==(const Snapshot &) const = default;
};

ThemeController::ThemeController(bool autoLoad, QObject *parent) : QObject(parent)
{
    // The table gets the default language at once, because notifyIfChanged() switches it only on a
    // difference: a load that ends with the same language would never set it.
    S::setLanguage(m_language);
    if (autoLoad) {
        // A zero timer waits for the event loop, so whoever creates the object can connect to its
        // signals first. With this as context, the call is dropped if the object is destroyed
        // before.
        QTimer::singleShot(0, this, [this] {
            guarded("load", [this] { load(); });
        });
    }
}

QString ThemeController::modeName() const
{
    switch (m_mode) {
    case Mode::Light: return QStringLiteral("light");
    case Mode::System: return QStringLiteral("system");
    case Mode::Dark: break;
    }
    return QStringLiteral("dark");
}

QString ThemeController::localeName() const
{
    // An empty country gives the bare language code, without a trailing underscore.
    return m_country.isEmpty() ? m_language : m_language + QLatin1Char('_') + m_country;
}

ThemeController::Snapshot ThemeController::snapshot() const
{
    return {m_mode, m_accentColor, m_language, m_country, m_syncWifiOnly, m_notificationsEnabled, m_autoSyncInterval,
            m_spellCheckEnabled};
}

void ThemeController::notifyIfChanged(const Snapshot &before)
{
    const Snapshot now = snapshot();
    if (now == before)
        return;
    if (now.language != before.language) {
        // The table switches before either signal, so a listener that fetches its texts again
        // already gets the new language. A change of country alone skips this block and emits only
        // changed().
        S::setLanguage(now.language);
        emit languageChanged(now.language);
    }
    emit changed();
}

void ThemeController::load()
{
    const Snapshot before = snapshot();

    const auto storedMode = SettingsCache::readThemeMode();
    if (storedMode == QLatin1String("light"))
        m_mode = Mode::Light;
    else if (storedMode == QLatin1String("system"))
        m_mode = Mode::System;
    else
        m_mode = Mode::Dark;

    // The box holds the colour as a 64-bit number whose low 32 bits are alpha, red, green and
    // blue: 4294901760 is 0xFFFF0000, opaque red. fromRgba() keeps the alpha. Without a stored
    // colour the field stays as it is.
    if (const auto argb = SettingsCache::readAccentColor())
        m_accentColor = QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(*argb)));

    if (const auto code = SettingsCache::readLanguage()) {
        // The box has no territory, so the country is made from the code: after setLocale() with
        // de_AT the name is "de_AT", but the next load gives "de_DE".
        m_language = *code;
        m_country = code->toUpper();
    } else if (const auto desktop = desktopLanguage([](const char *name) { return qEnvironmentVariable(name); })) {
        m_language = *desktop;
        m_country = desktop->toUpper();
    }

    m_syncWifiOnly = SettingsCache::readSyncWifiOnly();
    m_notificationsEnabled = SettingsCache::readNotificationsEnabled();
    m_spellCheckEnabled = SettingsCache::readSpellCheckEnabled();
    m_autoSyncInterval = static_cast<int>(SettingsCache::readAutoSyncInterval());

    // One comparison at the end gives a single changed() however many values were read.
    notifyIfChanged(before);
}

std::optional<QString> ThemeController::desktopLanguage(const std::function<QString(const char *)> &env)
{
    const auto supported = [](const QString &locale) -> std::optional<QString> {
        // "de_AT.UTF-8@euro" -> "de"
        const QString code = locale.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0)
                                 .section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
        for (const char *known : S::languageCodes())
            if (code == QLatin1String(known))
                return code;
        return std::nullopt;
    };
    // The locale of the messages: the first of these that is set.
    QString messages;
    // The first variable that is set wins even if its language is not supported: with LC_ALL set,
    // LANG is not looked at.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = env(name);
        if (!messages.isEmpty())
            break;
    }
    // LANGUAGE counts only when the messages' locale is set and not "C" (as gettext does).
    if (!messages.isEmpty() && messages != QLatin1String("C") && messages != QLatin1String("POSIX") && !messages.startsWith(QLatin1String("C."))) {
        // Entries are tried in order of preference, so unsupported ones are passed over until one
        // matches. If none does, the messages' locale is tried below.
        for (const QString &entry : env("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (const auto code = supported(entry))
                return code;
    }
    return supported(messages);
}

void ThemeController::setMode(Mode mode)
{
    // The snapshot must come before the assignment, or notifyIfChanged() would find no difference.
    // The same holds in the setters below.
    const Snapshot before = snapshot();
    m_mode = mode;
    SettingsCache::writeThemeMode(modeName());
    notifyIfChanged(before);
}

void ThemeController::setAccentColor(const QColor &color)
{
    const Snapshot before = snapshot();
    m_accentColor = color;
    // Going through the unsigned 32-bit type keeps the stored number positive: opaque red is
    // written as 4294901760, which load() turns back into the same colour.
    SettingsCache::writeAccentColor(static_cast<qint64>(static_cast<quint32>(color.rgba())));
    notifyIfChanged(before);
}

void ThemeController::setLocale(const QLocale &locale)
{
    const Snapshot before = snapshot();
    // QLocale maps outdated codes to the current language, so this is the canonical code.
    m_language = QLocale::languageToCode(locale.language());
    m_country = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
    SettingsCache::writeLanguage(m_language);
    notifyIfChanged(before);
}

void ThemeController::setSyncWifiOnly(bool on)
{
    const Snapshot before = snapshot();
    m_syncWifiOnly = on;
    SettingsCache::writeSyncWifiOnly(on);
    notifyIfChanged(before);
}

void ThemeController::setAutoSyncInterval(int minutes)
{
    const Snapshot before = snapshot();
    m_autoSyncInterval = minutes;
    SettingsCache::writeAutoSyncInterval(minutes);
    notifyIfChanged(before);
}

void ThemeController::setNotificationsEnabled(bool on)
{
    const Snapshot before = snapshot();
    m_notificationsEnabled = on;
    SettingsCache::writeNotificationsEnabled(on);
    notifyIfChanged(before);
}

void ThemeController::setSpellCheckEnabled(bool on)
{
    const Snapshot before = snapshot();
    m_spellCheckEnabled = on;
    SettingsCache::writeSpellCheckEnabled(on);
    notifyIfChanged(before);
}

// Other exception types pass through. The name in what only marks the log line; the signal carries
// the message alone.
template<typename F> void ThemeController::guarded(const char *what, F &&f)
{
    try {
        f();
    } catch (const StoreError &e) {
        qCWarning(lcTheme).noquote() << "[ThemeController]" << what << "failed:" << e.message();
        emit storeFailed(e.message());
    } catch (const RecordError &e) {
        qCWarning(lcTheme).noquote() << "[ThemeController]" << what << "failed:" << e.message();
        emit storeFailed(e.message());
    }
}

void ThemeController::chooseMode(Mode mode) { guarded("setMode", [&] { setMode(mode); }); }
void ThemeController::chooseAccentColor(const QColor &color) { guarded("setAccentColor", [&] { setAccentColor(color); }); }
void ThemeController::chooseLanguage(const QString &code)
{
    guarded("setLocale", [&] { setLocale(QLocale(code)); });
}
void ThemeController::chooseSyncWifiOnly(bool on) { guarded("setSyncWifiOnly", [&] { setSyncWifiOnly(on); }); }
void ThemeController::chooseAutoSyncInterval(int minutes)
{
    guarded("setAutoSyncInterval", [&] { setAutoSyncInterval(minutes); });
}
void ThemeController::chooseNotificationsEnabled(bool on)
{
    guarded("setNotificationsEnabled", [&] { setNotificationsEnabled(on); });
}

void ThemeController::chooseSpellCheckEnabled(bool on)
{
    guarded("setSpellCheckEnabled", [&] { setSpellCheckEnabled(on); });
}

} // namespace tavrix
