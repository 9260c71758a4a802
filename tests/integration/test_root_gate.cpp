#include "auth/auth_controller.h"
#include "auth/auth_storage.h"
#include "cache/notes_cache.h"
#include "cache/sync_engine.h"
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
#include "state/root_gate.h"
#include "state/security_controller.h"

#include <QSignalSpy>
#include <QTest>

#include "test_support.h"

using namespace tavrix;
using tavrix::test::run;

namespace {

// The credential store that outlives one run of the program.
struct Installation
{
    test::TempProfile profile;
    std::shared_ptr<SessionFallbackStore> secrets =
        std::make_shared<SessionFallbackStore>(std::make_unique<MemorySecureStore>());
};

// One run of the program over an installation, wired as the application wires its shared objects.
struct Program
{
    explicit Program(Installation &installation, const QString &baseUrl)
        : storage(installation.secrets), systemAuth(std::make_shared<FakeSystemAuth>()),
          biometrics(systemAuth), security(&biometrics, installation.secrets, false)
    {
        api.setBaseUrl(baseUrl);
        auth = std::make_unique<AuthController>(&api, &storage,
                                                std::make_shared<FixedDeviceInfo>(QStringLiteral("gate-desk")), false);
        sync = std::make_unique<SyncService>(baseUrl);
        notes = std::make_unique<NotesController>(&api, sync.get());
        notes->setNotificationService(&reminders);
        run(security.bootstrap());
        gate = std::make_unique<RootGate>(
            auth.get(), &security, [this] { return notes.get(); },
            [this](NotesController *n, QObject *parent) { return new SyncEngine(n, &connectivity, parent); });
    }
    ~Program()
    {
        gate.reset();
        if (sync)
            sync->disconnect();
    }

    QList<HubConnection *> hubConnections() const
    {
        QList<HubConnection *> live;
        for (HubConnection *c : sync->findChildren<HubConnection *>())
            if (c->state() != HubConnection::State::Disconnected)
                live << c;
        return live;
    }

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
    Program first(installation, baseUrl);
    run(first.gate->start());
    QVERIFY(run(first.auth->login(username, QStringLiteral("secret123"))));
    QCOMPARE(first.gate->screen(), RootGate::Screen::home);
}

} // namespace

class TestRootGate : public QObject
{
    Q_OBJECT

    test::DevServer m_server{test::DevServer::Options{.autoApprove = true}};

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void screenChoice_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("lockKnown");
        QTest::addColumn<RootGate::Screen>("screen");
        using Sc = RootGate::Screen;
        QTest::newRow("restoring") << false << true << true << true << true << Sc::loading;
        QTest::newRow("signed in, open") << true << true << true << false << true << Sc::home;
        QTest::newRow("signed in, locked") << true << true << false << false << true << Sc::lock;
        QTest::newRow("signed in, lock not read yet") << true << true << false << false << false << Sc::loading;
        QTest::newRow("signed in wins over pending") << true << true << false << true << true << Sc::lock;
        QTest::newRow("pending approval") << true << false << false << true << true << Sc::pendingApproval;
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
        QCOMPARE(RootGate::chooseScreen(ready, authenticated, unlocked, pending, lockKnown), screen);
    }

    void signedOutStartStartsNothing()
    {
        Installation installation;
        Program program(installation, m_server.baseUrl());
        QCOMPARE(program.gate->screen(), RootGate::Screen::loading);
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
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

        Program program(installation, m_server.baseUrl());
        QSignalSpy screens(program.gate.get(), &RootGate::screenChanged);
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        QVERIFY(program.gate->engine());
        QVERIFY(program.gate->engine()->isRunning());
        QTRY_COMPARE(program.hubConnections().size(), 1);
        QTRY_VERIFY(program.sync->isConnected());
        HubConnection *hub = program.hubConnections().constFirst();
        SyncEngine *engine = program.gate->engine();

        for (int i = 0; i < 5; ++i)
            emit program.auth->changed();
        run(program.auth->bootstrap());
        QCoreApplication::processEvents();
        QCOMPARE(program.gate->enginesCreated(), 1);
        QCOMPARE(program.hubConnections(), QList<HubConnection *>{hub});
        QVERIFY(program.sync->isConnected());

        // Something cached and queued in this session.
        Note draft;
        draft.title = QStringLiteral("draft");
        draft.content = QStringLiteral("kept until sign-out");
        draft.createdAt = DateTime::nowUtc();
        run(program.notes->addNote(draft));
        QVERIFY(!program.notes->allNotes().isEmpty());

        run(program.auth->logout());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
        QVERIFY(!engine->isRunning());
        QVERIFY(program.notes->allNotes().isEmpty());
        QCOMPARE(program.notes->pendingCount(), 0);
        QVERIFY(NotesCache::readNotes().isEmpty());
        QTRY_VERIFY(program.hubConnections().isEmpty());

        QVERIFY(run(program.auth->login(QStringLiteral("gina"), QStringLiteral("secret123"))));
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);
        QCOMPARE(program.gate->engine(), engine);
        QCOMPARE(program.gate->enginesCreated(), 1);
        QVERIFY(engine->isRunning());
        QTRY_VERIFY(program.sync->isConnected());
        QCOMPARE(program.hubConnections().size(), 1);
        QVERIFY(screens.count() >= 3);  // home, login, home
    }

    void biometricLockShowsLockScreen()
    {
        m_server.createUser(QStringLiteral("lena"));
        Installation installation;
        signInOnce(installation, m_server.baseUrl(), QStringLiteral("lena"));
        run(installation.secrets->write(QString::fromLatin1(SecurityController::kBiometricEnabled),
                                        QStringLiteral("true")));
        Program program(installation, m_server.baseUrl());
        run(program.gate->start());
        QCOMPARE(program.gate->screen(), RootGate::Screen::lock);
        QVERIFY(program.gate->engine() && program.gate->engine()->isRunning());

        QVERIFY(run(program.security.authenticate(QStringLiteral("unlock"))));
        QCOMPARE(program.gate->screen(), RootGate::Screen::home);

        // Signing out closes the lock again.
        run(program.auth->logout());
        QVERIFY(!program.security.isUnlocked());
        QCOMPARE(program.gate->screen(), RootGate::Screen::login);
    }
};

QTEST_GUILESS_MAIN(TestRootGate)
#include "test_root_gate.moc"
