/*
 * Checks the system's password authentication from the bottom up: the bare PAM check, the prompt
 * built on it, the service state a screen shows, and the app lock that depends on all of them. The
 * tests that need a working password point PAM at the configuration directory of a fixture. A
 * request opens a prompt and then waits for submitPassword() or a cancel, so answers are given
 * either from the event loop when a signal asks for them, or by the test itself before it awaits
 * the task.
 */
#include "platform/system_auth_linux.h"
#include "platform/system_auth_pam.h"
#include "services/biometric_service.h"
#include "state/security_controller.h"
#include "platform/secure_store_memory.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "pam_fixture.h"
#include "test_support.h"

using namespace tavrix;

namespace {

using tavrix::test::PamFixture;
using tavrix::test::run;

// The password the fixture accepts, taken from there so that the two cannot drift apart.
const QByteArray kPassword = tavrix::test::kPamPassword;
const QString kReason = QStringLiteral("Please authenticate to access your notes");

} // namespace

class TestAuthSystem : public QObject
{
    Q_OBJECT

private slots:
    void passwordCheck_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<PamPasswordCheck::Result>("result");
        const QString me = PamPasswordCheck::currentUser();
        QTest::newRow("right password") << me << kPassword << PamPasswordCheck::Result::Success;
        QTest::newRow("wrong password") << me << QByteArray("correct horse") << PamPasswordCheck::Result::Refused;
        QTest::newRow("empty password") << me << QByteArray() << PamPasswordCheck::Result::Refused;
        // Differs from the first row in the user alone, so a right password does not open another
        // account.
        QTest::newRow("another user") << "nobody" << kPassword << PamPasswordCheck::Result::Refused;
    }
    void passwordCheck()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(PamPasswordCheck::Result, result);
        PamFixture pam;
        const PamPasswordCheck check(QStringLiteral("tavrix-test"), pam.dir.path());
        // True for each row, "nobody" included, so the refusals come from the check itself and not
        // from an unusable configuration.
        QVERIFY(check.usable(user));
        QCOMPARE(run(check.check(user, QString::fromUtf8(password))), result);
    }

    // One authenticator serves all the requests and the spies are not reset, so the counts are
    // running totals: asked goes 1, 2, 4, refused 0, 2, 3 and finished 1, 2, 4.
    void promptFlow()
    {
        PamFixture pam;
        LinuxSystemAuth auth(pam.config());
        QCOMPARE(run(auth.availableMethod()), SystemAuthenticator::Method::Password);

        QSignalSpy asked(&auth, &SystemAuthenticator::passwordRequested);
        QSignalSpy refused(&auth, &SystemAuthenticator::passwordRefused);
        QSignalSpy done(&auth, &SystemAuthenticator::promptFinished);
        // The answers the prompt gives, one each time it is asked (first, then after every refusal); a null
        // text cancels.
        QStringList answers;
        // The answer is given from the event loop, once the code that emitted the signal has
        // returned, instead of from inside it. Each question takes one answer off the list, so a
        // list must hold as many as there will be questions.
        const auto answerNext = [&] {
            QTimer::singleShot(0, &auth, [&] {
                const QString answer = answers.takeFirst();
                // Only a null text cancels; an empty one that is not null would be submitted as a
                // password.
                if (answer.isNull())
                    auth.cancel();
                else
                    auth.submitPassword(answer);
            });
        };
        connect(&auth, &SystemAuthenticator::passwordRequested, &auth, answerNext);
        connect(&auth, &SystemAuthenticator::passwordRefused, &auth, answerNext);

        answers = {QString::fromUtf8(kPassword)};
        QVERIFY(run(auth.authenticate(kReason, BiometricService::requestOptions())));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), kReason);
        QCOMPARE(refused.count(), 0);
        QCOMPARE(done.count(), 1);

        // A wrong password keeps the prompt, asking again, until the right one.
        answers = {QStringLiteral("guess"), QStringLiteral("correct horse"), QString::fromUtf8(kPassword)};
        QVERIFY(run(auth.authenticate(kReason, BiometricService::requestOptions())));
        // Three answers, but one new request: the first answer follows passwordRequested, the
        // other two follow passwordRefused.
        QCOMPARE(asked.count(), 2);
        QCOMPARE(refused.count(), 2);
        QCOMPARE(done.count(), 2);

        // A cancel, at once or after a wrong password, refuses.
        answers = {QString()};
        QVERIFY(!run(auth.authenticate(kReason, BiometricService::requestOptions())));
        answers = {QStringLiteral("guess"), QString()};
        QVERIFY(!run(auth.authenticate(kReason, BiometricService::requestOptions())));
        // Two more requests bring 2 to 4. The single "guess" brings the refusals from 2 to 3, as a
        // cancel does not count as one.
        QCOMPARE(asked.count(), 4);
        QCOMPARE(refused.count(), 3);
        QCOMPARE(done.count(), 4);
        // Each planned answer was asked for, so no prompt ended early.
        QVERIFY(answers.isEmpty());

        // Biometric-only requests are refused: there is no reader.
        AuthRequestOptions only = BiometricService::requestOptions();
        only.biometricOnly = true;
        QVERIFY(!run(auth.authenticate(kReason, only)));
        // Still 4: the request was turned down without opening a password prompt.
        QCOMPARE(asked.count(), 4);

        auth.submitPassword(QString::fromUtf8(kPassword));  // nobody is asking: ignored
        QCOMPARE(done.count(), 4);
    }

    // What the password prompt shows, from the service the screens watch.
    void promptStateOfTheService()
    {
        PamFixture pam;
        BiometricService service(std::make_shared<LinuxSystemAuth>(pam.config()));
        // Nothing answers automatically here; the test acts as the screen and calls the service
        // itself.
        QSignalSpy asked(service.authenticator(), &SystemAuthenticator::passwordRequested);

        // Two requests at once share one prompt and its outcome.
        QCoro::Task<bool> first = service.authenticate(kReason);
        QCoro::Task<bool> second = service.authenticate(kReason);
        // Both tasks ran up to their first wait when they were called, so the prompt is already
        // open although neither has been awaited.
        QVERIFY(service.passwordPromptOpen());
        QCOMPARE(service.promptReason(), kReason);
        QVERIFY(!service.checkingPassword() && !service.wrongPassword());

        service.submitPassword(QStringLiteral("guess"));
        QVERIFY(service.checkingPassword());
        service.submitPassword(QString::fromUtf8(kPassword));  // ignored while the first is checked
        // Also shows that the second submission was dropped: had the right password been taken,
        // the prompt would have closed instead of reporting a wrong one.
        QTRY_VERIFY(service.wrongPassword());
        QVERIFY(service.passwordPromptOpen());
        QVERIFY(!service.checkingPassword());

        service.submitPassword(QString::fromUtf8(kPassword));
        QVERIFY(run(std::move(first)));
        QVERIFY(run(std::move(second)));
        QCOMPARE(asked.count(), 1);
        QVERIFY(!service.passwordPromptOpen() && !service.checkingPassword() && !service.wrongPassword());
        QCOMPARE(service.promptReason(), QString());

        // Cancelled while a wrong password is checked: refused, not asked again.
        QCoro::Task<bool> third = service.authenticate(kReason);
        service.submitPassword(QStringLiteral("guess"));
        service.cancelPrompt();
        QVERIFY(!run(std::move(third)));
        // The check ends after the cancel, so its refusal must not reopen the prompt or leave the
        // wrong-password mark for the next one.
        QVERIFY(!service.passwordPromptOpen() && !service.wrongPassword());

        // Cancelled while the right one is checked: the right password still counts.
        QCoro::Task<bool> fourth = service.authenticate(kReason);
        service.submitPassword(QString::fromUtf8(kPassword));
        service.cancelPrompt();
        QVERIFY(run(std::move(fourth)));

        // Answers with no prompt open go nowhere.
        service.submitPassword(QString::fromUtf8(kPassword));
        service.cancelPrompt();
        QVERIFY(!service.passwordPromptOpen());
    }

    // The whole lock over the real PAM path.
    void appLockWithThePassword()
    {
        PamFixture pam;
        auto auth = std::make_shared<LinuxSystemAuth>(pam.config());
        // The lambda holds a plain pointer, because a shared one stored in a connection of the
        // same object would keep that object alive for good. Passing the object as context drops
        // the call if it is gone by then.
        connect(auth.get(), &SystemAuthenticator::passwordRequested, auth.get(),
                [a = auth.get()] { QTimer::singleShot(0, a, [a] { a->submitPassword(QString::fromUtf8(kPassword)); }); });
        BiometricService service(auth);
        auto store = std::make_shared<MemorySecureStore>();
        // Must be in the store before the controller is built, since it is what makes the
        // controller start locked.
        store->values.insert(QStringLiteral("biometric_enabled"), QStringLiteral("true"));
        SecurityController security(&service, store);
        // Availability is found out asynchronously, so it is waited for before unlocking.
        QTRY_VERIFY(security.biometricAvailable());
        QVERIFY(!security.isUnlocked());
        QSignalSpy unlocked(&security, &SecurityController::unlockFinished);
        security.requestUnlock(QStringLiteral("reason"));
        // The password is submitted through a timer, so the result cannot arrive before this wait
        // begins.
        QVERIFY(unlocked.wait(10000));
        QVERIFY(unlocked.at(0).at(0).toBool());
        QVERIFY(security.isUnlocked());
    }

    // Without a PAM service file there is no method to offer, and a request has to be refused at
    // once instead of waiting for an answer nobody is asked for.
    void nothingConfigured()
    {
        QTemporaryDir empty;
        LinuxSystemAuth::Config config;
        config.pamService = QStringLiteral("tavrix-test");
        config.pamConfDir = empty.path();
        // fprintd lives on the system bus, so looking on the session bus keeps a fingerprint
        // reader of the machine out of the result.
        config.fprintdBus = QDBusConnection::sessionBus();
        LinuxSystemAuth auth(config);
        QSignalSpy asked(&auth, &SystemAuthenticator::passwordRequested);
        QCOMPARE(run(auth.availableMethod()), SystemAuthenticator::Method::None);
        QVERIFY(!run(auth.authenticate(QStringLiteral("r"), BiometricService::requestOptions())));
        QCOMPARE(asked.count(), 0);
        BiometricService service(std::make_shared<LinuxSystemAuth>(config));
        QVERIFY(!run(service.isAvailable()));
    }
};

QTEST_GUILESS_MAIN(TestAuthSystem)
#include "test_auth_system.moc"
