#include "auth/auth_controller.h"
#include "auth/auth_storage.h"
#include "cache/notes_cache.h"
#include "cache/sync_queue.h"
#include "dev_server.h"
#include "silent_notifier.h"
#include "platform/connectivity.h"
#include "platform/secure_store_memory.h"
#include "platform/secure_store_session.h"
#include "platform/system_auth_fake.h"
#include "services/api_service.h"
#include "services/biometric_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"
#include "state/notes_account_data.h"
#include "state/root_gate.h"
#include "state/security_controller.h"
#include "state/sync_engine.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include "test_support.h"

using namespace tavrix;
using tavrix::test::run;

namespace {

// The credential store that outlives one run of the program.
struct Installation
{
    // Declared first, so it is built before the credential store and destroyed after it. Each case
    // declares its Program after the Installation, which keeps the profile in place until that
    // program is gone.
    test::TempProfile profile;
    // Shared because every Program hands this same store to both its AuthStorage and its
    // SecurityController. A token or lock setting written in one run is therefore present in the
    // next, although nothing outlasts the process.
    std::shared_ptr<SessionFallbackStore> secrets =
        std::make_shared<SessionFallbackStore>(std::make_unique<MemorySecureStore>());
};

// One run of the program over an installation, wired as the application wires its shared objects.
struct Program
{
    // The initialisers depend on each other in declaration order: biometrics takes systemAuth, and
    // security takes the address of biometrics. Moving one of these members means checking this
    // list again.
    explicit Program(Installation &installation, const QString &baseUrl)
        : storage(installation.secrets), systemAuth(std::make_shared<FakeSystemAuth>()),
          biometrics(systemAuth), security(&biometrics, installation.secrets, false)
    {
        // The address is set before any object that keeps a pointer to api exists, so none of them
        // can send a request elsewhere first.
        api.setBaseUrl(baseUrl);
        auth = std::make_unique<AuthController>(&api, &storage,
                                                std::make_shared<FixedDeviceInfo>(QStringLiteral("gate-desk")), false);
        // Built before notes, which receives it as a plain pointer and does not own it.
        sync = std::make_unique<SyncService>(baseUrl);
        notes = std::make_unique<NotesController>(&api, sync.get());
        notes->setNotificationService(&reminders);
        // Completes before the gate exists. A lock setting meant for this run must therefore
        // already be in installation.secrets when the Program is constructed, as in
        // biometricLockShowsLockScreen.
        run(security.bootstrap());
        // The gate gets the controller and the engine through callbacks and decides itself when to
        // call them, which lets a case check that no engine exists while signed out. The engine is
        // created with the parent the gate passes in. Both callbacks capture this, so the gate
        // must not outlive the Program.
        gate = std::make_unique<RootGate>(
            auth.get(), &security, [this] { return notes.get(); },
            [this](NotesController *n, QObject *parent) { return new SyncEngine(n, &connectivity, parent); });
    }
    ~Program()
    {
        // The gate goes first because it holds plain pointers to auth and security, and its
        // callbacks read members of this object. The hub is disconnected afterwards, while notes
        // and auth still exist.
        gate.reset();
        if (sync)
            sync->disconnect();
    }

    // Searches the whole child tree of sync and leaves out connections that are already
    // Disconnected. A closed connection object that has not been deleted yet thus does not count
    // as a second live one.
    QList<HubConnection *> hubConnections() const
    {
        QList<HubConnection *> live;
        for (HubConnection *c : sync->findChildren<HubConnection *>())
            if (c->state() != HubConnection::State::Disconnected)
                live << c;
        return live;
    }

    // Members are destroyed in reverse order, so notes, sync and auth go before the connectivity,
    // reminders, security and api objects they may point to. Keep the pointed-to objects above
    // their users.
    ApiService api;
    AuthStorage storage;
    std::shared_ptr<FakeSystemAuth> systemAuth;
    BiometricService biometrics;
    SecurityController security;
    NotificationService reminders{std::make_unique<test::SilentNotifier>(), [] { return DateTime::nowUtc(); }};
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<NotesController> notes;
    std::unique_ptr<RootGate> gate;
};

// Signs the installation in once through a run of the program, so the next run restores the sign-in.
void signInOnce(Installation &installation, const QString &baseUrl, const QString &username)
{
    // There is no logout here: leaving the function destroys the program but keeps the sign-in in
    // installation.secrets, which is what the next run restores.
    Program first(installation, baseUrl);
    run(first.gate->start());
    QVERIFY(run(first.auth->login(username, QStringLiteral("secret123"))));
    QCOMPARE(first.gate->screen(), RootGate::Screen::home);
}

// The id keeps the default of Note, since addNote returns the stored note with its id. The default
// text matters to the expectations: an untouched draft is later looked for on the server as "rita
// offline|body".
Note draft(const QString &title, const QString &content = QStringLiteral("body"))
{
    Note n;
    n.title = title;
    n.content = content;
    n.createdAt = DateTime::nowUtc();
    return n;
}

QList<qint64> ids(const QList<Note> &notes)
{
    QList<qint64> out;
    for (const Note &n : notes)
        out << n.id;
    return out;
}

// Keeps the order of the list, so comparing the result with an expected list also checks the
// sorting.
QStringList titles(const QList<Note> &notes)
{
    QStringList out;
    for (const Note &n : notes)
        out << n.title;
    return out;
}

// The titles and contents of the account's notes on the server.
QStringList serverNotes(test::DevServer &server, const test::DevServer::Account &account)
{
    // Joining title and content with a bar lets one string check both, for example "rita
    // online|edited offline". An edit that never arrived would leave "rita online|body" and fail
    // the lookup.
    QStringList out;
    const auto reply = server.request("GET", QStringLiteral("/notes?limit=200"), {}, test::DevServer::auth(account));
    for (const QCborValue &v : reply.json.toArray())
        out << v.toMap().value(QStringLiteral("title")).toString() + u'|' + v.toMap().value(QStringLiteral("content")).toString();
    return out;
}

// Answers each question of a sign-in as another account (as a user does, after the dialog is shown) and
// records how many unsent changes it named.
struct SwitchAnswers
{
    // Create it before the login it should answer: it only reacts to changed signals sent from
    // then on.
    SwitchAnswers(AuthController *auth, bool discard)
    {
        m_connection = QObject::connect(auth, &AuthController::changed, auth, [this, auth, discard] {
            // The sign-in object may notify several times during one question. The sizes are equal
            // only while no question is open: after the first signal asked is {2} and answered is
            // 0, so further signals are ignored until the queued answer raises answered to 1.
            if (auth->accountSwitchChanges() > 0 && asked.size() == answered) {
                asked << auth->accountSwitchChanges();
                // Queued, so the answer comes from the event loop after the changed signal has
                // returned, not from inside it. The login waiting for the answer must therefore be
                // run while events are processed.
                QMetaObject::invokeMethod(auth, [this, auth, discard] {
                    ++answered;
                    auth->answerAccountSwitch(discard);
                }, Qt::QueuedConnection);
            }
        });
    }
    // Ends the recording with the scope. Without it, the cancelling object of one block would
    // still answer the questions of the next login.
    ~SwitchAnswers() { QObject::disconnect(m_connection); }
    QList<int> asked;
    qsizetype answered = 0;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

class TestRootGate : public QObject
{
    Q_OBJECT

    test::DevServer m_server{test::DevServer::Options{.autoApprove = true}};

    // Two changes that wait in the queue: an edit of a note the server has, and a new note, both made while
    // the server is down.
    void changeWhileOffline(Program &program, const QString &tag)
    {
        // Created while the server is up, so the id is positive. The later change is then an edit
        // of a note the server knows, not a part of an unsent create.
        const auto online = run(program.notes->addNote(draft(tag + QStringLiteral(" online"))));
        QVERIFY(online && online->id > 0);
        m_server.stop();
        QVERIFY(run(program.notes->updateNote(online->copyWith({.content = QStringLiteral("edited offline")}))));
        QVERIFY(run(program.notes->addNote(draft(tag + QStringLiteral(" offline")))));
        // The server must be back before this returns, because the callers go on to revoke the
        // device through it. Both changes must still be waiting at that point.
        QVERIFY(m_server.start());
        QCOMPARE(SyncQueue::count(), 2);
    }

    // Signs the program's device out through another device of the same account.
    void revoke(const test::DevServer::Account &otherDevice, Program &program)
    {
        // The request carries the token of the other device, while the path names the program's
        // own device id. Callers then refresh the notes, and the refusal of that request is what
        // moves the gate to the login page.
        const QString path = QStringLiteral("/auth/devices/") + program.auth->deviceId().value_or(QString());
        QCOMPARE(m_server.request("DELETE", path, {}, test::DevServer::auth(otherDevice)).status, 204);
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // Rows with several flags set fix the precedence: not ready wins over everything, then signed
    // in, then pending, and login is what remains. The lock flags count only while signed in.
    void screenChoice_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("lockKnown");
        QTest::addColumn<RootGate::Screen>("screen");
        using Sc = RootGate::Screen;
        // Every other flag is set, so only the missing readiness can lead to loading.
        QTest::newRow("restoring") << false << true << true << true << true << Sc::loading;
        QTest::newRow("signed in, open") << true << true << true << false << true << Sc::home;
        QTest::newRow("signed in, locked") << true << true << false << false << true << Sc::lock;
        // Differs from the row above only in lockKnown. An unread lock gives loading, so the lock
        // page is not shown before it is known to be needed.
        QTest::newRow("signed in, lock not read yet") << true << true << false << false << false << Sc::loading;
        QTest::newRow("signed in wins over pending") << true << true << false << true << true << Sc::lock;
        QTest::newRow("pending approval") << true << false << false << true << true << Sc::pendingApproval;
        // Differs from the row above only in unlocked, as do the two signed-out rows below with a
        // known lock: without a sign-in the lock has no effect on the screen.
        QTest::newRow("pending, lock open") << true << false << true << true << true << Sc::pendingApproval;
        QTest::newRow("signed out") << true << false << true << false << true << Sc::login;
        QTest::newRow("signed out, locked") << true << false << false << false << true << Sc::login;
        QTest::newRow("signed out, lock not read yet") << true << false << false << false << false << Sc::login;
    }
    void screenChoice()
    {
        QFETCH(bool, ready);
        QFETCH(bool, authenticated);
        QFETCH(bool, unlocked);
        QFETCH(bool, pending);
        QFETCH(bool, lockKnown);
        QFETCH(RootGate::Screen, screen);
        // Called on the class, with no gate or server involved. The five arguments are all bool,
        // so the compiler will not notice two of them swapped; keep them in the order of the
        // columns.
        QCOMPARE(RootGate::chooseScreen(ready, authenticated, unlocked, pending, lockKnown), screen);
    }

    void signedOutStartStartsNothing()
    {
        Installation installation;
        Program program(installation, m_server.baseUrl());
        // Before start() the gate shows loading, even with nothing stored.
        QCOMPARE(program.gate->screen(), RootGate::Screen::loading);
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
        // started() reports that start() has run, not that anything is syncing: here it is true
        // while there is no engine.
        QVERIFY(program.gate->started());
        QCOMPARE(program.gate->engine(), nullptr);
        QVERIFY(program.hubConnections().isEmpty());

        // Notifications while signed out start nothing either.
        emit program.auth->changed();
        QCOMPARE(program.gate->engine(), nullptr);
    }

    // A stored sign-in goes straight home with one engine and one hub connection, however often the
    // sign-in object notifies; signing out stops everything and clears the notes; signing in again
    // reuses the engine.
    void storedSignInAndSignOutCycle()
    {
        m_server.createUser(QStringLiteral("gina"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("gina"));

        // The home shell is built with the cached notes in hand (its first frame shows them).
        NotesCache::writeNotes({draft(QStringLiteral("cached before the start"))});
        Program program(installation, m_server.baseUrl());
        QList<RootGate::Screen> screens;
        QList<QStringList> heldAtScreen;
        // Records the notes held at the moment of each signal. Reading them after start() would
        // not show whether they were loaded before or after the home screen appeared.
        connect(program.gate.get(), &RootGate::screenChanged, this,
                [&screens, &heldAtScreen, gate = program.gate.get(), notes = program.notes.get()] {
                    screens.append(gate->screen());
                    heldAtScreen.append(titles(notes->allNotes()));
                });
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        // value(0) gives an empty list if no signal came, so a missing screen change fails the
        // comparison instead of reading out of range.
        QCOMPARE(heldAtScreen.value(0), QStringList{QStringLiteral("cached before the start")});
        QVERIFY(program.gate->notesHydrated());
        QVERIFY(program.gate->engine());
        QVERIFY(program.gate->engine()->isRunning());
        QTRY_COMPARE(program.hubConnections().size(), 1);
        QTRY_VERIFY(program.sync->isConnected());
        // Both pointers are kept so that later checks can tell the same object from a replacement;
        // a count of one alone would not.
        HubConnection *hub = program.hubConnections().constFirst();
        SyncEngine *engine = program.gate->engine();

        for (int i = 0; i < 5; ++i)
            emit program.auth->changed();
        // A second restore while already signed in must be as harmless as the repeated
        // notifications.
        run(program.auth->bootstrap());
        // Lets work queued by the signals run before counting, otherwise a second engine or
        // connection could appear just after the checks.
        QCoreApplication::processEvents();
        QCOMPARE(program.gate->enginesCreated(), 1);
        QCOMPARE(program.hubConnections(), QList<HubConnection *>{hub});
        QVERIFY(program.sync->isConnected());

        // Something cached and queued in this session.
        Note draft;
        // This local variable hides the draft() helper for the rest of the case.
        draft.title = QStringLiteral("draft");
        draft.content = QStringLiteral("kept until sign-out");
        draft.createdAt = DateTime::nowUtc();
        run(program.notes->addNote(draft));
        QVERIFY(!program.notes->allNotes().isEmpty());

        run(program.auth->logout());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
        // The gate stops the engine at sign-out but keeps it, so this pointer stays valid and is
        // compared again after the next login.
        QVERIFY(!engine->isRunning());
        QVERIFY(program.notes->allNotes().isEmpty());
        QCOMPARE(program.notes->pendingCount(), 0);
        QVERIFY(NotesCache::readNotes().isEmpty());
        // Closing the connection takes turns of the event loop, so this is awaited, while the
        // cleared notes and queue are checked at once.
        QTRY_VERIFY(program.hubConnections().isEmpty());

        QVERIFY(run(program.auth->login(QStringLiteral("gina"), QStringLiteral("secret123"))));
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        QCOMPARE(program.gate->engine(), engine);
        QCOMPARE(program.gate->enginesCreated(), 1);
        QVERIFY(engine->isRunning());
        QTRY_VERIFY(program.sync->isConnected());
        QCOMPARE(program.hubConnections().size(), 1);
        const QList<RootGate::Screen> expected{RootGate::Screen::home, RootGate::Screen::login, RootGate::Screen::home};
        // Exactly three entries: the repeated notifications added none, and the initial loading
        // screen was never signalled. This also proves that entry 2 of heldAtScreen, filled in
        // step with screens, exists for the check below.
        QCOMPARE(screens, expected);
        // The sign-out emptied the cache; the new sign-in's home read it again (and found nothing).
        QCOMPARE(heldAtScreen.value(2), QStringList{});
        QVERIFY(program.gate->notesHydrated());
    }

    // The server stops accepting the remembered sign-in (the device was signed out from another one): the
    // next request takes the gate to the login page with the message, the unsent changes and the notes
    // stay, and the same user's next sign-in sends them without asking.
    void refusedSignInKeepsChangesForTheSameUser()
    {
        const auto rita = m_server.createUser(QStringLiteral("rita"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("rita"));
        Program program(installation, m_server.baseUrl());
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        changeWhileOffline(program, QStringLiteral("rita"));
        // Taken before the refusal, so that later comparisons cover the whole queued operations
        // and not just their number.
        const QList<SyncOp> queued = SyncQueue::readAll();
        QCOMPARE(queued.size(), 2);

        revoke(rita, program);
        // The refresh has two queued changes waiting besides the listing, yet the refusal must be
        // signalled once.
        QSignalSpy rejected(&program.api, &ApiService::signInRejected);
        run(program.notes->refresh());
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
        QVERIFY(program.auth->sessionExpired());
        QVERIFY(!program.auth->isAuthenticated());
        QCOMPARE(program.api.token(), QString());
        QVERIFY(!program.gate->engine()->isRunning());
        QCOMPARE(SyncQueue::readAll(), queued);  // not even counted as failed attempts
        QCOMPARE(program.notes->pendingCount(), 2);
        // The later note comes first, and both must remain in the cache and in the controller.
        const QStringList kept{QStringLiteral("rita offline"), QStringLiteral("rita online")};
        QVERIFY2(titles(NotesCache::readNotes()) == kept, qPrintable(titles(NotesCache::readNotes()).join(u',')));
        QVERIFY2(titles(program.notes->allNotes()) == kept, qPrintable(titles(program.notes->allNotes()).join(u',')));
        // The stored token may be removed shortly after the screen changes, so the store is read
        // again until it is gone.
        QTRY_COMPARE(run(program.storage.readToken()), std::nullopt);

        // Whatever asks for a refresh now sends nothing.
        QSignalSpy sent(program.api.networkAccessManager(), &QNetworkAccessManager::finished);
        run(program.notes->refresh());
        program.notes->requestRefresh();
        QCoreApplication::processEvents();
        QCOMPARE(sent.count(), 0);

        // A wrong password is just that.
        QVERIFY(!run(program.auth->login(QStringLiteral("rita"), QStringLiteral("wrong-password"))));
        // The failed login sets its own error but leaves sessionExpired and the queue alone, so
        // the user can simply try again.
        QCOMPARE(program.auth->error(), std::optional<QString>(QStringLiteral("unauthorized")));
        QVERIFY(program.auth->sessionExpired());
        QCOMPARE(SyncQueue::readAll(), queued);

        // Set to cancel: if the same user were asked by mistake, the login would fail as well as
        // leave an entry in asked.
        SwitchAnswers answers(program.auth.get(), false);
        QVERIFY(run(program.auth->login(QStringLiteral("rita"), QStringLiteral("secret123"))));
        QVERIFY(answers.asked.isEmpty());
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        QVERIFY(!program.auth->sessionExpired());
        // Login returns before the queue has been sent, so the emptying is awaited.
        QTRY_COMPARE(SyncQueue::count(), 0);
        QTRY_COMPARE(program.notes->pendingCount(), 0);
        const QStringList onServer = serverNotes(m_server, rita);
        QVERIFY2(onServer.contains(QStringLiteral("rita online|edited offline")), qPrintable(onServer.join(u',')));
        QVERIFY2(onServer.contains(QStringLiteral("rita offline|body")), qPrintable(onServer.join(u',')));
    }

    // Another account signing in where the refused account's changes wait is asked first: cancelling keeps
    // them and stays signed out (the new sign-in is ended on the server too), confirming discards them.
    void anotherAccountIsAskedBeforeDiscarding()
    {
        const auto olga = m_server.createUser(QStringLiteral("olga"));
        const auto piet = m_server.createUser(QStringLiteral("piet"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("olga"));
        Program program(installation, m_server.baseUrl());
        run(program.gate->start());
        changeWhileOffline(program, QStringLiteral("olga"));
        const QList<SyncOp> queued = SyncQueue::readAll();
        revoke(olga, program);
        run(program.notes->refresh());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);

        {
            // Each answer object has its own block, so this one is disconnected before the
            // confirming one is made.
            SwitchAnswers keep(program.auth.get(), false);
            // The password is right; the login reports false because the question was cancelled.
            // That is why no error is expected below.
            QVERIFY(!run(program.auth->login(QStringLiteral("piet"), QStringLiteral("secret123"))));
            // One question naming two changes: the offline edit and the offline note from
            // changeWhileOffline.
            QCOMPARE(keep.asked, QList<int>{2});
            QCOMPARE(program.auth->accountSwitchChanges(), 0);
            QVERIFY(!program.auth->error());
            QVERIFY(!program.auth->isAuthenticated());
            QCOMPARE(program.api.token(), QString());
            QCOMPARE(program.gate->screen(), RootGate::Screen::login);
            QCOMPARE(SyncQueue::readAll(), queued);
            QVERIFY2(titles(NotesCache::readNotes()).size() == 2, qPrintable(titles(NotesCache::readNotes()).join(u',')));
            QCOMPARE(run(program.storage.readToken()), std::nullopt);
            // The sign-in the server granted was ended there.
            const auto devices = m_server.request("GET", QStringLiteral("/auth/devices"), {}, test::DevServer::auth(piet));
            // Checked before the loop dereferences it. The device id survives the cancelled login,
            // and piet's device list must not contain it.
            QVERIFY(program.auth->deviceId());
            for (const QCborValue &d : devices.json.toArray())
                QVERIFY(d.toMap().value(QStringLiteral("deviceId")).toString() != *program.auth->deviceId());
        }
        {
            SwitchAnswers discard(program.auth.get(), true);
            QVERIFY(run(program.auth->login(QStringLiteral("piet"), QStringLiteral("secret123"))));
            QCOMPARE(discard.asked, QList<int>{2});
        }
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        // Checked without waiting: the discard has to be finished by the time login returns, or
        // olga's changes could be sent under piet's token.
        QCOMPARE(SyncQueue::count(), 0);
        // Lets the refresh begun by the sign-in settle, so that the lists below are not read
        // halfway.
        QTRY_VERIFY(!program.notes->isLoading());
        // Gathers the cache, the controller and the server. The server's entries have the form
        // title|content, so the same test on the start of the string works for all three.
        const QStringList held = titles(NotesCache::readNotes()) + titles(program.notes->allNotes())
                                 + serverNotes(m_server, piet);
        for (const QString &title : held)
            QVERIFY2(!title.startsWith(QStringLiteral("olga")), qPrintable(title));
        // A missing owner falls back to a default AccountOwner, so it shows up as a differing
        // number and not as access to an empty optional.
        QCOMPARE(NotesAccountData({}).owner().value_or(AccountOwner{}).userNumber, piet.userNumber);

        // The discarded changes never reach their own account either, and piet's sign-out clears all.
        QVERIFY(!serverNotes(m_server, olga).contains(QStringLiteral("olga online|edited offline")));
        run(program.auth->logout());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
        QVERIFY(NotesCache::readNotes().isEmpty());
    }

    // Restoring a remembered sign-in with changes waiting: no request leaves without the token (a refresh
    // asked for before the restore, as at creation of the notes controller, does nothing), and the
    // waiting change goes at once, not after a back-off.
    void startWithQueuedChangesSendsNothingWithoutToken()
    {
        const auto sam = m_server.createUser(QStringLiteral("sam"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("sam"));
        // Built by hand because no program is running at this point. The negative localId marks a
        // note without a server id.
        SyncOp op;
        op.type = SyncOpType::create;
        op.localId = -1;
        op.title = QStringLiteral("written before the restart");
        op.content = QStringLiteral("queued");
        op.createdAt = DateTime::nowUtc();
        // Queued after signInOnce, whose program would otherwise have sent it, and before the next
        // Program, which must find it at its start.
        SyncQueue::enqueue(op);

        Program program(installation, m_server.baseUrl());
        QList<QByteArray> requests;  // "<path> <token or ->"
        // Connected before the first refresh is asked for, so requests sent too early are recorded
        // as well. An entry reads "/notes token" or "/notes -".
        connect(program.api.networkAccessManager(), &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            const bool withToken = reply->request().hasRawHeader("Authorization");
            requests << reply->url().path().toUtf8() + (withToken ? " token" : " -");
        });
        // The gate has not restored the token yet, so neither call may send anything. A failed
        // early attempt could also put the waiting change into a back-off.
        program.notes->requestRefresh();
        run(program.notes->refresh());
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        QTRY_COMPARE(SyncQueue::count(), 0);
        QTRY_VERIFY(!program.notes->isLoading());
        // Without this the loop below would pass on an empty list and prove nothing.
        QVERIFY(!requests.isEmpty());
        for (const QByteArray &r : std::as_const(requests))
            QVERIFY2(r.endsWith(" token"), r.constData());
        QVERIFY(serverNotes(m_server, sam).contains(QStringLiteral("written before the restart|queued")));
    }

    // The server goes away and comes back while a change waits: the live hub connects again and the change
    // goes then, with no other refresh asking for it. A hub that gave up meanwhile is started again by the
    // next refresh.
    void hubComingBackSendsTheQueueAndARefreshRestartsIt()
    {
        const auto hana = m_server.createUser(QStringLiteral("hana"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("hana"));
        Program program(installation, m_server.baseUrl());
        HubTimings timings;
        timings.reconnectDelaysMs = {0, 1500, 1500, 1500};
        timings.closeGraceMs = 200;
        program.sync->setTimings(timings);
        run(program.gate->start());
        QTRY_VERIFY(program.sync->isConnected());
        QTRY_VERIFY(!program.notes->isLoading());

        m_server.stop();
        QVERIFY(run(program.notes->addNote(draft(QStringLiteral("made while away")))));
        QCOMPARE(program.notes->pendingCount(), 1);
        QVERIFY(m_server.start());
        QTRY_VERIFY_WITH_TIMEOUT(program.sync->isConnected(), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(program.notes->pendingCount(), 0, 5000);
        QVERIFY(serverNotes(m_server, hana).contains(QStringLiteral("made while away|body")));

        // Away long enough for the hub to give up: nothing brings it back by itself, a refresh does.
        QSignalSpy closed(program.sync->connection(), &HubConnection::closed);
        m_server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QVERIFY(m_server.start());
        QTest::qWait(300);
        QVERIFY(!program.sync->isConnected());
        run(program.notes->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(program.sync->isConnected(), 5000);
    }

    // Signing out keeps this device's pins, favourites, archive and trash membership, colours and
    // categories for the same user's next sign-in; another user signing in on this profile sees none of
    // them, and gets them neither by signing out nor by the first user coming back after.
    void organisationOutlivesSignOutForTheSameUserOnly()
    {
        m_server.createUser(QStringLiteral("mia"));
        m_server.createUser(QStringLiteral("noah"));
        Installation installation;
        Program program(installation, m_server.baseUrl());
        run(program.gate->start());
        QVERIFY(run(program.auth->login(QStringLiteral("mia"), QStringLiteral("secret123"))));
        const auto a = run(program.notes->addNote(draft(QStringLiteral("mia a"))));
        const auto b = run(program.notes->addNote(draft(QStringLiteral("mia b"))));
        const auto c = run(program.notes->addNote(draft(QStringLiteral("mia c"))));
        QVERIFY(a && b && c && a->id > 0 && b->id > 0 && c->id > 0);
        program.notes->togglePin(a->id);
        program.notes->toggleFavorite(b->id);
        run(program.notes->toggleArchive(c->id));
        run(program.notes->moveToTrash(b->id));
        run(program.notes->setNoteColor(a->id, QStringLiteral("red")));
        run(program.notes->setNoteCategory(a->id, QStringLiteral("work")));
        const DeviceNoteState mias = NotesController::storedDeviceState();
        QVERIFY(!mias.isEmpty());

        auto emptyEverywhere = [&] {
            return NotesController::storedDeviceState().isEmpty() && program.notes->pinnedIds().isEmpty()
                   && program.notes->favoriteIds().isEmpty() && program.notes->archivedIds().isEmpty()
                   && program.notes->trashedIds().isEmpty() && program.notes->noteColors().isEmpty()
                   && program.notes->noteCategories().isEmpty();
        };
        run(program.auth->logout());
        QTRY_VERIFY(emptyEverywhere());

        // Another user: nothing of it, during the sign-in and after it.
        QVERIFY(run(program.auth->login(QStringLiteral("noah"), QStringLiteral("secret123"))));
        QTRY_VERIFY(!program.notes->isLoading());
        QVERIFY(emptyEverywhere());
        QVERIFY(program.notes->pinnedNotes().isEmpty() && program.notes->trashedNotes().isEmpty());
        const auto n = run(program.notes->addNote(draft(QStringLiteral("noah n"))));
        QVERIFY(n);
        program.notes->togglePin(n->id);
        run(program.auth->logout());
        QTRY_VERIFY(emptyEverywhere());

        // The same user again: all of it back, on the notes the server lists.
        QVERIFY(run(program.auth->login(QStringLiteral("mia"), QStringLiteral("secret123"))));
        QTRY_VERIFY(!program.notes->isLoading());
        run(program.notes->refresh());
        const DeviceNoteState back = NotesController::storedDeviceState();
        QCOMPARE(back.pinned, mias.pinned);
        QCOMPARE(back.favorites, mias.favorites);
        QCOMPARE(back.archived, mias.archived);
        QCOMPARE(back.trashed, mias.trashed);
        QCOMPARE(back.colors, mias.colors);
        QCOMPARE(back.categories, mias.categories);
        QCOMPARE(program.notes->pinnedIds(), mias.pinned);
        QCOMPARE(ids(program.notes->pinnedNotes()), QList<qint64>{a->id});
        QCOMPARE(ids(program.notes->trashedNotes()), QList<qint64>{b->id});
        QCOMPARE(ids(program.notes->archivedNotes()), QList<qint64>{c->id});
        QCOMPARE(program.notes->getNoteColor(a->id), std::optional<QString>(QStringLiteral("red")));
        QVERIFY(!program.notes->isPinned(n->id));

        // Kept once, not twice: the first user's next sign-out keeps them again, from what is held then.
        program.notes->togglePin(a->id);
        run(program.auth->logout());
        QVERIFY(run(program.auth->login(QStringLiteral("mia"), QStringLiteral("secret123"))));
        QVERIFY(program.notes->pinnedIds().isEmpty());
        QCOMPARE(program.notes->trashedIds(), mias.trashed);
    }

    void biometricLockShowsLockScreen()
    {
        m_server.createUser(QStringLiteral("lena"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("lena"));
        // Written between the two runs, because the Program constructor reads the lock setting
        // through security.bootstrap().
        run(installation.secrets->write(QString::fromLatin1(SecurityController::kBiometricEnabled),
                                        QStringLiteral("true")));
        Program program(installation, m_server.baseUrl());
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::lock);
        // A locked program is still signed in, so syncing goes on behind the lock screen.
        QVERIFY(program.gate->engine() && program.gate->engine()->isRunning());

        QVERIFY(run(program.security.authenticate(QStringLiteral("unlock"))));
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);

        // Signing out closes the lock again.
        run(program.auth->logout());
        // The lock is closed again, yet the screen is login: signed out, the lock state does not
        // count, as in the "signed out, locked" row.
        QVERIFY(!program.security.isUnlocked());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
    }
};

// Runs the cases under a QCoreApplication, so they need no display but still have the event loop
// that the network and the queued calls depend on.
QTEST_GUILESS_MAIN(TestRootGate)
#include "test_root_gate.moc"
