#pragma once

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavrix {

// The user's theme mode, accent colour, language, the synchronisation and notification settings and the
// spelling switch, kept
// in the settings box. Setters change the field, write the box, then notify; a write failure (StoreError)
// reaches the caller after the field has changed. changed() fires once per visible change.
class ThemeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode NOTIFY changed FINAL)
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed FINAL)
    Q_PROPERTY(bool hasAccentColor READ hasAccentColor NOTIFY changed FINAL)
    // Invalid when no accent colour is chosen (the theme then uses its own).
    Q_PROPERTY(QColor accentColor READ accentColorOrInvalid NOTIFY changed FINAL)
    // "tr_TR", "en_EN", ...: the language code and, as country, the same code in upper case after a load.
    Q_PROPERTY(QString locale READ localeName NOTIFY changed FINAL)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed FINAL)
    Q_PROPERTY(bool syncWifiOnly READ syncWifiOnly NOTIFY changed FINAL)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool spellCheckEnabled READ spellCheckEnabled NOTIFY changed FINAL)
    Q_PROPERTY(int autoSyncInterval READ autoSyncInterval NOTIFY changed FINAL)

public:
    enum class Mode { Light, Dark, System };
    Q_ENUM(Mode)

    // With autoLoad, load() runs once the event loop turns (failures are logged, the defaults stay).
    explicit ThemeController(bool autoLoad = true, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    QString modeName() const;
    std::optional<QColor> accentColor() const { return m_accentColor; }
    bool hasAccentColor() const { return m_accentColor.has_value(); }
    QColor accentColorOrInvalid() const { return m_accentColor.value_or(QColor()); }
    QString languageCode() const { return m_language; }
    QString countryCode() const { return m_country; }
    QString localeName() const;
    bool syncWifiOnly() const { return m_syncWifiOnly; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    bool spellCheckEnabled() const { return m_spellCheckEnabled; }
    int autoSyncInterval() const { return m_autoSyncInterval; }

    // Reads every value; a stored value of the wrong type throws RecordError at that step, keeping the
    // values read before it, without a notification. With no stored language the desktop's is used when
    // it is one of the application's (desktopLanguage), else the default stays.
    void load();

    // The first of the application's languages named by LANGUAGE (a list), else by the first set of LC_ALL,
    // LC_MESSAGES and LANG ("de_AT.UTF-8" gives "de"); none when they name another language, "C" or nothing.
    static std::optional<QString> desktopLanguage(const std::function<QString(const char *)> &env);

    void setMode(Mode mode);
    void setAccentColor(const QColor &color);
    // Stores the language code only, in its canonical form ("iw" -> "he").
    void setLocale(const QLocale &locale);
    void setSyncWifiOnly(bool on);
    void setAutoSyncInterval(int minutes);
    void setNotificationsEnabled(bool on);
    void setSpellCheckEnabled(bool on);

    // For screens: the same setters, a write failure is logged and reported through storeFailed.
    Q_INVOKABLE void chooseMode(tavrix::ThemeController::Mode mode);
    Q_INVOKABLE void chooseAccentColor(const QColor &color);
    Q_INVOKABLE void chooseLanguage(const QString &code);
    Q_INVOKABLE void chooseSyncWifiOnly(bool on);
    Q_INVOKABLE void chooseAutoSyncInterval(int minutes);
    Q_INVOKABLE void chooseNotificationsEnabled(bool on);
    Q_INVOKABLE void chooseSpellCheckEnabled(bool on);

signals:
    void changed();
    // The language code after a load or setLocale changed it (the strings table has already switched).
    void languageChanged(const QString &code);
    void storeFailed(const QString &message);

private:
    struct Snapshot;
    Snapshot snapshot() const;
    void notifyIfChanged(const Snapshot &before);
    template<typename F> void guarded(const char *what, F &&f);

    Mode m_mode = Mode::Dark;
    std::optional<QColor> m_accentColor;
    QString m_language = QStringLiteral("tr");
    QString m_country = QStringLiteral("TR");
    bool m_syncWifiOnly = false;
    bool m_notificationsEnabled = true;
    bool m_spellCheckEnabled = true;
    int m_autoSyncInterval = 5;
};

} // namespace tavrix
