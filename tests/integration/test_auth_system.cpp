#include "platform/system_auth_linux.h"
#include "platform/system_auth_pam.h"
#include "services/biometric_service.h"
#include "state/security_controller.h"
#include "platform/secure_store_memory.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "test_support.h"

using namespace tavrix;

namespace {

using tavrix::test::run;

const QByteArray kPassword = "correct horse ☃";

// A PAM configuration folder whose service "tavrix-test" accepts one user with kPassword: pam_exec hands
// the password that PAM asked the application for to a script; anything else ends in pam_deny.
class PamFixture
{
public:
    PamFixture()
    {
        const QString script = dir.filePath(QStringLiteral("check.sh"));
        QFile s(script);
        s.open(QIODevice::WriteOnly);
        s.write("#!/bin/sh\n"
                "pw=$(tr -d '\\000')\n"
                "[ \"$PAM_USER\" = \"" + user.toUtf8() + "\" ] && [ \"$pw\" = '" + kPassword + "' ]\n");
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile conf(dir.filePath(QStringLiteral("tavrix-test")));
        conf.open(QIODevice::WriteOnly);
        conf.write("auth [success=1 default=ignore] pam_exec.so quiet expose_authtok " + script.toUtf8() + "\n"
                   "auth requisite pam_deny.so\n"
                   "auth required pam_permit.so\n");
    }

    LinuxSystemAuth::Config config() const
    {
        LinuxSystemAuth::Config c;
        c.user = user;
        c.pamService = QStringLiteral("tavrix-test");
        c.pamConfDir = dir.path();
        c.fprintdBus = QDBusConnection::sessionBus();  // no fprintd there
        return c;
    }

    QTemporaryDir dir;
    QString user = PamPasswordCheck::currentUser();
};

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
        QTest::newRow("another user") << "nobody" << kPassword << PamPasswordCheck::Result::Refused;
    }
    void passwordCheck()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(PamPasswordCheck::Result, result);
        PamFixture pam;
        const PamPasswordCheck check(QStringLiteral("tavrix-test"), pam.dir.path());
        QVERIFY(check.usable(user));
        QCOMPARE(run(check.check(user, QString::fromUtf8(password))), result);
    }

    void promptFlow()
    {
        PamFixture pam;
        LinuxSystemAuth auth(pam.config());
        QCOMPARE(run(auth.availableMethod()), SystemAuthenticator::Method::Password);

        QSignalSpy asked(&auth, &SystemAuthenticator::passwordRequested);
        QSignalSpy done(&auth, &SystemAuthenticator::promptFinished);
        QString answer = QString::fromUtf8(kPassword);
        bool cancelInstead = false;
        connect(&auth, &SystemAuthenticator::passwordRequested, &auth, [&] {
            QTimer::singleShot(0, &auth, [&] {
                if (cancelInstead)
                    auth.cancel();
                else
                    auth.submitPassword(answer);
            });
        });

        const QString reason = QStringLiteral("Please authenticate to access your notes");
        QVERIFY(run(auth.authenticate(reason, BiometricService::requestOptions())));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), reason);
        QCOMPARE(done.count(), 1);

        answer = QStringLiteral("guess");
        QVERIFY(!run(auth.authenticate(reason, BiometricService::requestOptions())));
        cancelInstead = true;
        QVERIFY(!run(auth.authenticate(reason, BiometricService::requestOptions())));
        QCOMPARE(asked.count(), 3);
        QCOMPARE(done.count(), 3);

        // Biometric-only requests are refused: there is no reader.
        AuthRequestOptions only = BiometricService::requestOptions();
        only.biometricOnly = true;
        QVERIFY(!run(auth.authenticate(reason, only)));
        QCOMPARE(asked.count(), 3);

        auth.submitPassword(answer);  // nobody is asking: ignored
    }

    // The whole lock over the real PAM path.
    void appLockWithThePassword()
    {
        PamFixture pam;
        auto auth = std::make_shared<LinuxSystemAuth>(pam.config());
        connect(auth.get(), &SystemAuthenticator::passwordRequested, auth.get(),
                [a = auth.get()] { QTimer::singleShot(0, a, [a] { a->submitPassword(QString::fromUtf8(kPassword)); }); });
        BiometricService service(auth);
        auto store = std::make_shared<MemorySecureStore>();
        store->values.insert(QStringLiteral("biometric_enabled"), QStringLiteral("true"));
        SecurityController security(&service, store);
        QTRY_VERIFY(security.biometricAvailable());
        QVERIFY(!security.isUnlocked());
        QSignalSpy unlocked(&security, &SecurityController::unlockFinished);
        security.requestUnlock(QStringLiteral("reason"));
        QVERIFY(unlocked.wait(10000));
        QVERIFY(unlocked.at(0).at(0).toBool());
        QVERIFY(security.isUnlocked());
    }

    void nothingConfigured()
    {
        QTemporaryDir empty;
        LinuxSystemAuth::Config config;
        config.pamService = QStringLiteral("tavrix-test");
        config.pamConfDir = empty.path();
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
