#pragma once

#include "auth/auth_controller.h"
#include "models/note.h"
#include "state/notes_controller.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <exception>

namespace tavrix {

class DateTime;

// What the settings page does besides showing the shared state: version, storage figures, clearing the
// local store, the backup of the cached notes, image uploads, a manual sync and the account deletion.
// Every outcome the user must see is a `message` (kind "info", "success" or "error"; duration in ms, 0 for
// the default).
class SettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *notes READ notes WRITE setNotes NOTIFY changed FINAL)
    Q_PROPERTY(tavrix::AuthController *auth READ auth WRITE setAuth NOTIFY changed FINAL)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed FINAL)
    Q_PROPERTY(QString buildNumber READ buildNumber NOTIFY changed FINAL)
    Q_PROPERTY(bool statsLoading READ statsLoading NOTIFY changed FINAL)
    Q_PROPERTY(bool statsLoaded READ statsLoaded NOTIFY changed FINAL)
    Q_PROPERTY(int totalNotes READ totalNotes NOTIFY changed FINAL)
    Q_PROPERTY(QString cacheSize READ cacheSize NOTIFY changed FINAL)
    Q_PROPERTY(bool profileBusy READ profileBusy NOTIFY changed FINAL)
    Q_PROPERTY(bool logoBusy READ logoBusy NOTIFY changed FINAL)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed FINAL)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed FINAL)
    // The name offered for the last backup ("tavrix_notes_backup_20260131_142501.json").
    Q_PROPERTY(QString backupFileName READ backupFileName NOTIFY changed FINAL)
    // {code, englishName, nativeName, flag} in the sheet's order.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT FINAL)
    // The sync interval choices, in minutes.
    Q_PROPERTY(QVariantList syncIntervals READ syncIntervals CONSTANT FINAL)

public:
    static constexpr qint64 kMaxUploadBytes = 5'242'880;
    static inline const QList<int> kSyncIntervals{1, 5, 10, 15, 30, 60};

    struct Language
    {
        const char *code;
        const char *englishName;
        const char *nativeName;
        const char *flag;
    };
    static const QList<Language> &supportedLanguages();

    explicit SettingsModel(QObject *parent = nullptr);

    NotesController *notes() const { return m_notes; }
    AuthController *auth() const { return m_auth; }
    void setNotes(NotesController *notes);
    void setAuth(AuthController *auth);

    QString appVersion() const { return m_version; }
    QString buildNumber() const { return m_build; }
    bool statsLoading() const { return m_statsLoading; }
    bool statsLoaded() const { return m_statsLoaded; }
    int totalNotes() const { return m_totalNotes; }
    QString cacheSize() const { return m_cacheSize; }
    bool profileBusy() const { return m_profileBusy; }
    bool logoBusy() const { return m_logoBusy; }
    bool deleting() const { return m_deleting; }
    bool syncing() const { return m_syncing; }
    QString backupFileName() const { return m_backupFileName; }
    QVariantList languages() const;
    QVariantList syncIntervals() const;

    // Version and build from the build; "1.0.0" and "1" where it gave none.
    Q_INVOKABLE void loadAppInfo();
    // Notes in the cache and the size estimate (2 KB a note); 0 and "0 KB" when the store cannot be read.
    Q_INVOKABLE void loadStorageStats();
    // After the user confirmed: empties the notes box and the queue, then fetches the notes again.
    Q_INVOKABLE void clearCache() { clearCacheNow(); }
    // Puts the backup of the cached notes on the clipboard (exportReady), or says why not.
    Q_INVOKABLE bool exportNotes();
    // Writes the last backup to that file: all of it or, on failure, nothing (the file stays as it was).
    Q_INVOKABLE bool saveBackup(const QUrl &file);
    Q_INVOKABLE void uploadImage(bool workspaceLogo, const QUrl &file) { uploadNow(workspaceLogo, file); }
    Q_INVOKABLE void syncNow() { syncNowTask(); }
    Q_INVOKABLE void deleteAccount() { deleteAccountNow(); }
    // Puts this device's identifier on the clipboard (nothing without one).
    Q_INVOKABLE void copyDeviceId();

    // For QML: the index in `languages` of the language shown as current for a code (English for others).
    Q_INVOKABLE int languageIndexOf(const QString &code) const { return languageIndex(code); }
    // The code, native name and flag of the language shown as current for a code.
    Q_INVOKABLE QString languageCodeOf(const QString &code) const;
    Q_INVOKABLE QString languageNameOf(const QString &code) const;
    Q_INVOKABLE QString languageFlagOf(const QString &code) const;
    // The index in `syncIntervals` of an interval (-1 for none), and the interval at an index.
    Q_INVOKABLE int syncIntervalIndexOf(int minutes) const { return int(kSyncIntervals.indexOf(minutes)); }
    Q_INVOKABLE int syncIntervalAt(int index) const { return kSyncIntervals.value(index, 5); }
    Q_INVOKABLE QString intervalLabel(int minutes) const { return syncIntervalLabel(minutes); }
    Q_INVOKABLE QString friendlyErrorText(const QString &error) const { return friendlyError(error); }
    Q_INVOKABLE QString addressText(const QString &baseUrl) const { return serverAddress(baseUrl); }

    QCoro::Task<bool> clearCacheNow();
    QCoro::Task<bool> uploadNow(bool workspaceLogo, QUrl file);
    QCoro::Task<> syncNowTask();
    QCoro::Task<bool> deleteAccountNow();

    static int languageIndex(const QString &code);
    // "~" + 2 x notes with one decimal + " KB".
    static QString cacheSizeText(int notes);
    // "1 hour" for 60, else "Every {minutes} minutes".
    static QString syncIntervalLabel(int minutes);
    // The support text for connection failures, else "Error".
    static QString friendlyError(const QString &error);
    // A failure as the settings tell it ("Error" when it has no text).
    static QString failureText(std::exception_ptr failure);
    // The address without "https://" and "http://".
    static QString serverAddress(const QString &baseUrl);
    // The backup document, indented by two blanks a level.
    static QByteArray backupDocument(const QList<Note> &notes, const DateTime &exportDate, const QString &appVersion);
    static QString backupFileNameFor(const DateTime &localTime);

signals:
    void changed();
    void message(const QString &text, const QString &kind, int duration);
    void exportReady(int count, const QString &fileName);

private:
    QPointer<NotesController> m_notes;
    QPointer<AuthController> m_auth;
    QString m_version;
    QString m_build;
    bool m_statsLoading = false;
    bool m_statsLoaded = false;
    int m_totalNotes = 0;
    QString m_cacheSize;
    bool m_profileBusy = false;
    bool m_logoBusy = false;
    bool m_deleting = false;
    bool m_syncing = false;
    QByteArray m_backup;
    QString m_backupFileName;
};

} // namespace tavrix
