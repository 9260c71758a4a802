/*
 * Tests the lock kept by SecurityController: whether the stored switch is on, whether access is
 * open and whether the system can authenticate. A Rig joins the controller to a fake authenticator
 * and a store in memory, which the test holds as well, so it can choose answers, inject failures
 * and inspect what was asked or saved. The state means something only after bootstrap() has read
 * the switch. Most calls are tasks that run() drives to their end, while the request methods
 * report through signals.
 */
#include "platform/secure_store_memory.h"
#include "platform/system_auth_fake.h"
#include "services/biometric_service.h"
#include "state/security_controller.h"

#include <QSignalSpy>
#include <QTest>

#include "test_support.h"

using namespace tavrix;

namespace {

using tavrix::test::run;

struct Rig
{
    // Members are built in the order of their declaration, so auth and store must stand before the
    // service and controller that use them. This body runs after all of them; the stored value
    // still counts because the controller reads it in start().
    explicit Rig(std::optional<QString> stored = std::nullopt)
    {
        if (stored)
            store->values.insert(QStringLiteral("biometric_enabled"), *stored);
    }
    // Kept apart from construction so that a test can first set a method, inject a failure or
    // attach a spy.
    void start() { run(security.bootstrap()); }

    std::shared_ptr<FakeSystemAuth> auth = std::make_shared<FakeSystemAuth>();
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    BiometricService service{auth};
    SecurityController security{&service, store, false};
};

const QString kReason = QStringLiteral("Please authenticate to access your notes");

} // namespace

class TestSecurity : public QObject
{
    Q_OBJECT

private slots:
    void closedUntilTheSwitchIsRead()
    {
        Rig rig;
        // Closed although the switch is not on either: before the read the controller does not
        // know which holds, so it gives no access.
        QVERIFY(!rig.security.isUnlocked());
        QVERIFY(!rig.security.biometricEnabled());
        QVERIFY(!rig.security.biometricAvailable());
    }

    void bootstrapReadsTheSwitch_data()
    {
        QTest::addColumn<QVariant>("stored");  // null: nothing stored
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("true: on and closed") << QVariant(QStringLiteral("true")) << false << true << false;
        QTest::newRow("false: off") << QVariant(QStringLiteral("false")) << false << false << true;
        // Only the exact text "true" switches the lock on; case and blanks are not forgiven.
        QTest::newRow("capital TRUE counts as off") << QVariant(QStringLiteral("TRUE")) << false << false << true;
        QTest::newRow("True counts as off") << QVariant(QStringLiteral("True")) << false << false << true;
        QTest::newRow("blank-padded counts as off") << QVariant(QStringLiteral(" true")) << false << false << true;
        QTest::newRow("missing: off") << QVariant() << false << false << true;
        QTest::newRow("failed read: off") << QVariant(QStringLiteral("true")) << true << false << true;
    }
    void bootstrapReadsTheSwitch()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, readFails);
        QFETCH(bool, enabled);
        QFETCH(bool, unlocked);
        // A null QVariant becomes nullopt, and the Rig then leaves the key out of the store
        // instead of saving an empty text.
        Rig rig(stored.isNull() ? std::nullopt : std::optional<QString>(stored.toString()));
        if (readFails)
            rig.store->failing << QStringLiteral("read");
        QSignalSpy spy(&rig.security, &SecurityController::changed);
        rig.start();
        QCOMPARE(rig.security.biometricEnabled(), enabled);
        QCOMPARE(rig.security.isUnlocked(), unlocked);
        QVERIFY(rig.security.biometricAvailable());
        // Switch, lock and availability all settle within one signal, sent even when the result is
        // "off".
        QCOMPARE(spy.count(), 1);
        QVERIFY(rig.auth->reasons.isEmpty());  // starting never prompts
    }

    void availability_data()
    {
        QTest::addColumn<SystemAuthenticator::Method>("method");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("available");
        QTest::newRow("fingerprint") << SystemAuthenticator::Method::Fingerprint << false << true;
        QTest::newRow("password") << SystemAuthenticator::Method::Password << false << true;
        QTest::newRow("nothing") << SystemAuthenticator::Method::None << false << false;
        // The method is one that would count as available, so the false can come only from the
        // exception.
        QTest::newRow("error") << SystemAuthenticator::Method::Password << true << false;
    }
    void availability()
    {
        QFETCH(SystemAuthenticator::Method, method);
        QFETCH(bool, throws);
        QFETCH(bool, available);
        Rig rig;
        rig.auth->method = method;
        rig.auth->throwOnAvailability = throws;
        // Asked of the service directly and then through the controller's start: in the "error"
        // row neither lets the exception out.
        QCOMPARE(run(rig.service.isAvailable()), available);
        rig.start();
        QCOMPARE(rig.security.biometricAvailable(), available);
    }

    // off -> on and open -> on and closed -> on and open -> off
    void stateTable()
    {
        // One long sequence: each step starts from the state the last one left, and the signal
        // counts add up from 0 to 3. A step added in between shifts the counts after it.
        Rig rig;
        rig.start();
        QSignalSpy spy(&rig.security, &SecurityController::changed);

        // Off: authenticate answers true without asking the system.
        QVERIFY(run(rig.security.authenticate(kReason)));
        QVERIFY(rig.auth->reasons.isEmpty());
        rig.security.lock();
        QVERIFY(rig.security.isUnlocked());
        QCOMPARE(spy.count(), 0);  // lock() with the lock off sends nothing

        // Switching on asks once and leaves the lock open.
        run(rig.security.toggleBiometric(true, kReason));
        QCOMPARE(rig.auth->reasons, QStringList{kReason});
        QVERIFY(rig.security.biometricEnabled());
        QVERIFY(rig.security.isUnlocked());
        // The switch is saved as the same text that bootstrap() looks for.
        QCOMPARE(rig.store->values.value(QStringLiteral("biometric_enabled")), QStringLiteral("true"));
        QCOMPARE(spy.count(), 1);

        rig.security.lock();
        QVERIFY(!rig.security.isUnlocked());
        QCOMPARE(spy.count(), 2);
        // Locking what is already locked changes nothing, so the count stays at 2.
        rig.security.lock();
        QCOMPARE(spy.count(), 2);

        // A refusal keeps it closed; success opens it.
        rig.auth->answer = false;
        // A refusal is an ordinary false, not an exception, and sends no change signal.
        QVERIFY(!run(rig.security.authenticate(kReason)));
        QVERIFY(!rig.security.isUnlocked());
        QCOMPARE(spy.count(), 2);
        rig.auth->answer = true;
        QVERIFY(run(rig.security.authenticate(kReason)));
        QVERIFY(rig.security.isUnlocked());
        QCOMPARE(spy.count(), 3);

        // Switching off from closed opens it and stores "false" without a prompt.
        rig.security.lock();
        // Taken just before the switch-off, so the comparison shows that this step added no
        // prompt, whatever was asked earlier.
        const int asked = rig.auth->reasons.size();
        run(rig.security.toggleBiometric(false, kReason));
        QCOMPARE(rig.auth->reasons.size(), asked);
        QVERIFY(!rig.security.biometricEnabled());
        QVERIFY(rig.security.isUnlocked());
        QCOMPARE(rig.store->values.value(QStringLiteral("biometric_enabled")), QStringLiteral("false"));

        // A restart finds the switch off.
        SecurityController restarted(&rig.service, rig.store, false);
        run(restarted.bootstrap());
        QVERIFY(!restarted.biometricEnabled());
        QVERIFY(restarted.isUnlocked());
    }

    void authenticationIsNotBiometricOnly()
    {
        // With "true" stored the controller starts closed, so authenticate() has to ask the system
        // instead of answering at once.
        Rig rig(QStringLiteral("true"));
        rig.start();
        QVERIFY(run(rig.security.authenticate(kReason)));
        QCOMPARE(rig.auth->reasons, QStringList{kReason});
        // The fake keeps the options of the last request, which shows what reached the system
        // through controller and service.
        QVERIFY(!rig.auth->lastOptions.biometricOnly);
        QVERIFY(rig.auth->lastOptions.stickyAuth);
        QVERIFY(!rig.auth->lastOptions.useErrorDialogs);
        QVERIFY(rig.auth->lastOptions.sensitiveTransaction);
    }

    void switchingOnWithoutAFacilityChangesNothing()
    {
        Rig rig;
        rig.auth->method = SystemAuthenticator::Method::None;
        rig.start();
        QSignalSpy spy(&rig.security, &SecurityController::changed);
        run(rig.security.toggleBiometric(true, kReason));
        QVERIFY(!rig.security.biometricEnabled());
        QVERIFY(rig.security.isUnlocked());
        // contains() and not value(): a missing key must be told apart from one saved with an
        // empty text.
        QVERIFY(!rig.store->values.contains(QStringLiteral("biometric_enabled")));
        QCOMPARE(spy.count(), 0);
    }

    void failures()
    {
        // A system failure other than a refusal reaches the caller; the screen entry point reports it.
        Rig rig(QStringLiteral("true"));
        rig.start();
        rig.auth->throwOnAuthenticate = true;
        // Thrown to the caller, unlike a refusal; the lock stays closed in both cases.
        QVERIFY_THROWS_EXCEPTION(SystemAuthError, run(rig.security.authenticate(kReason)));
        QVERIFY(!rig.security.isUnlocked());
        // Attached after the direct call above, so the counts belong to requestUnlock() alone.
        QSignalSpy finished(&rig.security, &SecurityController::unlockFinished);
        QSignalSpy failed(&rig.security, &SecurityController::failed);
        rig.security.requestUnlock(kReason);
        // requestUnlock() hands back no task to wait for, so the test runs the event loop until
        // the signal comes. An error sends both signals: finished with false, and failed.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(failed.count(), 1);

        // A failed write is raised after the switch changed in memory.
        Rig off;
        off.start();
        off.store->failing << QStringLiteral("write");
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, run(off.security.toggleBiometric(true, kReason)));
        // Memory and store now differ: the switch is on here, but nothing was saved.
        QVERIFY(off.security.biometricEnabled());
        QSignalSpy toggled(&off.security, &SecurityController::toggleFinished);
        QSignalSpy toggleFailed(&off.security, &SecurityController::failed);
        // The injected write failure still holds, so this toggle fails as well. toggleFinished
        // arrives all the same, beside failed, and the switch is off in memory.
        off.security.requestToggle(false, kReason);
        QTRY_COMPARE(toggled.count(), 1);
        QCOMPARE(toggleFailed.count(), 1);
        QVERIFY(!off.security.biometricEnabled());
    }
};

// Gives the tests a QCoreApplication, so signals and waits have an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestSecurity)
#include "test_security.moc"
