#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrix {

class AuthController;
class NotesAccountData;
class NotesController;
class SecurityController;
class SyncEngine;

// The outermost screen logic: which screen the application shows, and background synchronisation that
// follows the sign-in. One engine per gate, reused across sign-outs and sign-ins.
class RootGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged FINAL)
    Q_PROPERTY(QString screenName READ screenName NOTIFY screenChanged FINAL)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged FINAL)

public:
    enum class Screen { loading, home, lock, pendingApproval, login };
    Q_ENUM(Screen)

    using NotesProvider = std::function<NotesController *()>;
    using EngineFactory = std::function<SyncEngine *(NotesController *notes, QObject *parent)>;

    RootGate(AuthController *auth, SecurityController *security, NotesProvider notes, EngineFactory makeEngine,
             QObject *parent = nullptr);
    ~RootGate() override;

    // lockKnown: the app lock has read its switch; a signed-in user waits on the loading screen until then,
    // so the lock screen never flashes for a user without the lock.
    static Screen chooseScreen(bool isReady, bool isAuthenticated, bool isUnlocked, bool isPendingApproval,
                               bool lockKnown = true);

    Screen screen() const { return m_screen; }
    QString screenName() const;
    bool started() const { return m_started; }

    // The after-first-frame step; runs once however often it is called.
    QCoro::Task<> start();
    Q_INVOKABLE void requestStart();

    SyncEngine *engine() const { return m_engine; }
    // The cache was read into the notes state for the home shell of this sign-in (before it was built).
    bool notesHydrated() const { return m_notesHydrated; }
    int enginesCreated() const { return m_enginesCreated; }

signals:
    void screenChanged();
    void startedChanged();

private:
    void updateScreen();
    void onAuthChanged();
    void signedIn();
    void ensureEngine();

    QPointer<AuthController> m_auth;
    QPointer<SecurityController> m_security;
    NotesProvider m_notesProvider;
    EngineFactory m_makeEngine;
    NotesController *m_notes = nullptr;
    std::shared_ptr<NotesAccountData> m_accountData;
    SyncEngine *m_engine = nullptr;
    int m_enginesCreated = 0;
    Screen m_screen = Screen::loading;
    bool m_startRequested = false;
    bool m_started = false;
    // The sign-in the background work was last started for; a notification that changes neither the
    // signed-in state nor the token leaves the engine and the hub connection alone.
    bool m_syncStarted = false;
    bool m_notesHydrated = false;
    std::optional<QString> m_syncToken;
};

} // namespace tavrix
