#include "state/root_gate.h"

#include "auth/auth_controller.h"
#include "state/notes_account_data.h"
#include "state/notes_controller.h"
#include "state/security_controller.h"
#include "state/sync_engine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRootGate, "tavrix.rootgate")

namespace tavrix {

RootGate::RootGate(AuthController *auth, SecurityController *security, NotesProvider notes,
                   EngineFactory makeEngine, QObject *parent)
    : QObject(parent), m_auth(auth), m_security(security), m_notesProvider(std::move(notes)),
      m_makeEngine(std::move(makeEngine))
{
    // The screen follows both objects from the start; the sign-in listener only after the start step.
    connect(m_auth, &AuthController::changed, this, &RootGate::updateScreen);
    connect(m_security, &SecurityController::changed, this, &RootGate::updateScreen);
    // A sign-in checks whose notes this device keeps before it takes them over.
    m_accountData = std::make_shared<NotesAccountData>(m_notesProvider);
    m_auth->setLocalAccountData(m_accountData);
    updateScreen();
}

RootGate::~RootGate()
{
    if (m_engine)
        m_engine->stop();
}

RootGate::Screen RootGate::chooseScreen(bool isReady, bool isAuthenticated, bool isUnlocked, bool isPendingApproval,
                                        bool lockKnown)
{
    if (!isReady)
        return Screen::loading;
    if (isAuthenticated) {
        if (!lockKnown)
            return Screen::loading;
        return isUnlocked ? Screen::home : Screen::lock;
    }
    if (isPendingApproval)
        return Screen::pendingApproval;
    return Screen::login;
}

QString RootGate::screenName() const
{
    switch (m_screen) {
    case Screen::loading: return QStringLiteral("loading");
    case Screen::home: return QStringLiteral("home");
    case Screen::lock: return QStringLiteral("lock");
    case Screen::pendingApproval: return QStringLiteral("pendingApproval");
    case Screen::login: return QStringLiteral("login");
    }
    return {};
}

void RootGate::updateScreen()
{
    if (!m_auth || !m_security)
        return;
    const Screen next = chooseScreen(m_auth->isReady(), m_auth->isAuthenticated(), m_security->isUnlocked(),
                                     m_auth->isPendingApproval(), m_security->isReady());
    if (next == m_screen)
        return;
    // The home shell's first frame shows the cached notes: they are read before it is built.
    if (next == Screen::home && m_notes && !m_notesHydrated) {
        m_notesHydrated = true;
        [](NotesController *notes) -> QCoro::Task<> { co_await notes->hydrateFromCache(); }(m_notes);
    }
    m_screen = next;
    emit screenChanged();
}

void RootGate::requestStart()
{
    [](RootGate *self) -> QCoro::Task<> { co_await self->start(); }(this);
}

QCoro::Task<> RootGate::start()
{
    if (m_startRequested)
        co_return;
    m_startRequested = true;
    QPointer<RootGate> self(this);
    m_notes = m_notesProvider();
    co_await m_auth->bootstrap();
    if (!self || !m_auth)
        co_return;
    connect(m_auth, &AuthController::changed, this, &RootGate::onAuthChanged);
    if (m_auth->isAuthenticated())
        signedIn();
    m_started = true;
    emit startedChanged();
}

void RootGate::ensureEngine()
{
    if (m_engine)
        return;
    m_engine = m_makeEngine(m_notes, this);
    ++m_enginesCreated;
    // A live hub that connects again means the server answers: the queue goes then, not minutes later.
    if (m_notes && m_engine)
        connect(m_notes, &NotesController::hubConnected, m_engine, &SyncEngine::serverReachable);
}

void RootGate::signedIn()
{
    ensureEngine();
    qCDebug(lcRootGate) << "[RootGate] Signed in, starting sync.";
    m_engine->start();
    m_syncStarted = true;
    m_syncToken = m_auth->token();
    if (m_syncToken && m_notes)
        m_notes->setupSync(*m_syncToken);
}

void RootGate::onAuthChanged()
{
    if (m_auth->isAuthenticated()) {
        if (!m_syncStarted || m_auth->token() != m_syncToken)
            signedIn();
        return;
    }
    // Signed out: the hub, the engine and the lock follow every notification. The notes state and caches
    // go only with a sign-out of the user: a sign-in the server refused keeps them (with the unsent
    // changes) for the next sign-in, and so does every notification while nobody is signed in. This
    // device's organisation of the notes is kept for the same user's next sign-in.
    const bool wasSignedIn = m_syncStarted;
    m_syncStarted = false;
    m_notesHydrated = false;
    m_syncToken.reset();
    if (m_notes) {
        if (wasSignedIn && !m_auth->sessionExpired()) {
            [](std::shared_ptr<NotesAccountData> data) -> QCoro::Task<> {
                try {
                    co_await data->discard();
                } catch (const std::exception &e) {
                    qCWarning(lcRootGate).noquote() << "[RootGate] Clearing the notes failed:" << e.what();
                }
            }(m_accountData);
        }
        m_notes->stopSync();
    }
    if (m_security)
        m_security->lock();
    if (m_engine)
        m_engine->stop();
    if (wasSignedIn)
        qCDebug(lcRootGate) << "[RootGate] Signed out, sync stopped.";
}

} // namespace tavrix
