#pragma once

#include "auth/auth_controller.h"
#include "cache/store.h"
#include "l10n/app_strings.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "state/root_gate.h"
#include "state/security_controller.h"
#include "state/theme_controller.h"
#include "state/view_preferences_controller.h"

#include <utility>
#include <QObject>
#include <QQmlEngine>
#include <QTranslator>

#include <memory>
#include <optional>

class QJSEngine;

namespace tavrix {

class ConnectivityMonitor;
class SessionFallbackStore;
class SystemAuthenticator;
class SyncEngine;
class SyncService;

// The shared state objects, each created the first time a screen or another object asks for it and kept
// until the application ends. QML reaches them through the singleton `App` (`App.auth`, `App.notes`, ...).
class AppContext : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

    Q_PROPERTY(tavrix::ApiService *api READ api CONSTANT FINAL)
    Q_PROPERTY(tavrix::ThemeController *theme READ theme CONSTANT FINAL)
    Q_PROPERTY(tavrix::ViewPreferencesController *viewPreferences READ viewPreferences CONSTANT FINAL)
    Q_PROPERTY(tavrix::SecurityController *security READ security CONSTANT FINAL)
    Q_PROPERTY(tavrix::AuthController *auth READ auth CONSTANT FINAL)
    Q_PROPERTY(tavrix::NotesController *notes READ notes CONSTANT FINAL)
    Q_PROPERTY(tavrix::RootGate *gate READ gate CONSTANT FINAL)
    // ApiService.status as a name: "online", "offline" or "connecting".
    Q_PROPERTY(QString apiStatus READ apiStatus NOTIFY apiStatusChanged FINAL)
    // The profile's name, empty for the default one (the window's title names the others).
    Q_PROPERTY(QString profileName READ profileName CONSTANT FINAL)
    // Whether the desktop's colours are dark (the "system" theme mode follows it).
    Q_PROPERTY(bool systemPrefersDark READ systemPrefersDark NOTIFY systemPrefersDarkChanged FINAL)
    // What the user must know about the local store, in the application language: empty while it works
    // normally or after dismissStoreNotice, until its state changes again.
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged FINAL)
    // The local store's state: "ok", "recovered", "readOnly" or "temporary".
    Q_PROPERTY(QString storeState READ storeState NOTIFY storeNoticeChanged FINAL)

public:
    // The process-wide context (created at first use, destroyed with the application object).
    static AppContext *instance();
    static AppContext *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // The system authentication the app lock uses instead of the platform's (fingerprint, else PAM); only
    // before the lock is first asked for. For tests.
    static void useSystemAuthenticator(std::shared_ptr<SystemAuthenticator> authenticator);

    ApiService *api();
    AuthStorage *authStorage();
    ThemeController *theme();
    ViewPreferencesController *viewPreferences();
    SecurityController *security();
    AuthController *auth();
    SyncService *sync();
    NotesController *notes();
    RootGate *gate();
    ConnectivityMonitor *connectivity();

    QString apiStatus();
    bool systemPrefersDark() const;
    QString storeNotice() const;
    QString storeState() const;
    Q_INVOKABLE void dismissStoreNotice();
    // The notice for a store status in a language; empty when there is nothing to tell.
    static QString storeNoticeText(const StoreStatus &status, const S &strings);

    // The home shell's first load: the cache, then the server (neither waited for).
    Q_INVOKABLE void loadNotes();
    QString profileName() const;
    // Leaving: open editors keep what they hold (nothing when no notes were loaded in this run).
    Q_INVOKABLE void keepOpenEditors();
    // "light", "dark" or "system".
    Q_INVOKABLE void chooseThemeMode(const QString &name);

    // A note to show in the editor, asked for from outside the window (a reminder's notification, another
    // start of the program); also brings the window to the front.
    Q_INVOKABLE void requestOpenNote(qint64 noteId);
    // The editor on a new note, once signed in (the desktop entry's "New note", --new-note).
    void requestNewNote();
    // True once after requestNewNote.
    Q_INVOKABLE bool takeNewNoteRequest() { return std::exchange(m_newNoteToOpen, false); }
    // The note waiting to be opened, once the notes hold it; null while there is none or the notes are
    // still loading (a note they do not hold after loading is dropped).
    Q_INVOKABLE QVariant takeNoteToOpen();
    // Brings the window to the front (another start of the program for this profile).
    void raiseWindow() { emit raiseRequested(); }

signals:
    void noteOpenRequested();
    void raiseRequested();
    void apiStatusChanged();
    void systemPrefersDarkChanged();
    void storeNoticeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppContext(QObject *parent = nullptr);
    ~AppContext() override;

    std::shared_ptr<SessionFallbackStore> secureStore();
    // The user's sync interval and Wi-Fi-only choice drive the engine; the notification switch the reminders.
    void followSyncPreferences(SyncEngine *engine);
    void followNotificationPreference();
    // The toolkit's own texts (standard buttons, text field menus) in the application language.
    void loadToolkitTranslations(const QString &languageCode);

    std::shared_ptr<SessionFallbackStore> m_secureStore;
    ApiService *m_api = nullptr;
    AuthStorage *m_authStorage = nullptr;
    ThemeController *m_theme = nullptr;
    ViewPreferencesController *m_viewPreferences = nullptr;
    SecurityController *m_security = nullptr;
    AuthController *m_auth = nullptr;
    SyncService *m_sync = nullptr;
    NotesController *m_notes = nullptr;
    RootGate *m_gate = nullptr;
    ConnectivityMonitor *m_connectivity = nullptr;
    QList<QTranslator *> m_toolkitTranslators;
    bool m_storeNoticeDismissed = false;
    std::optional<qint64> m_noteToOpen;
    bool m_newNoteToOpen = false;
};

} // namespace tavrix
