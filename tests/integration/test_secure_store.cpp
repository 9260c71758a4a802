/*
 * Saves sign-in values through one AuthStorage and reads them back through another opened on the
 * same random profile, so a match shows that the values outlived the object that wrote them. Those
 * tests need a session bus with a Secret Service and remove what they stored. The last test covers
 * a machine without one: the parent starts this same executable again with
 * TAVRIX_SECURE_STORE_CHILD set and a changed environment, and the child does the saving. The
 * parent then judges the child by its exit code, its log and the files left in a temporary home.
 */
#include "auth/auth_storage.h"
#include "platform/secure_store_keychain.h"
#include "platform/secure_store_session.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "test_support.h"

using namespace tavrix;

namespace {

// The Id128 form is 32 hex digits without braces or dashes. The first 12 give names such as
// test-3f2a9c01b7de, so repeated runs do not meet each other's values.
QString freshProfile() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128).left(12); }

std::unique_ptr<AuthStorage> storageFor(const QString &profile)
{
    return std::make_unique<AuthStorage>(SessionFallbackStore::forProfile(profile));
}

using tavrix::test::run;

// True when some file under dir holds needle.
bool anyFileHolds(const QString &dir, const QByteArray &needle)
{
    // Hidden files are listed as well, since much of what programs keep under a home directory has
    // a leading dot; links are left out.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file of 10,000,000 bytes or more, or one that cannot be opened, counts as not holding
        // the needle.
        if (f.size() < 10'000'000 && f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            return true;
    }
    return false;
}

} // namespace

class TestSecureStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The child is meant to run without a usable Secret Service, so the requirement below does
        // not apply to it.
        if (qEnvironmentVariableIsSet("TAVRIX_SECURE_STORE_CHILD"))
            return;
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            TAVRIX_SKIP_MISSING("needs a D-Bus session with a Secret Service (run under scripts/test)");
    }

    void valuesSurviveANewStorage()
    {
        if (qEnvironmentVariableIsSet("TAVRIX_SECURE_STORE_CHILD"))
            QSKIP("child run");
        const QString profile = freshProfile();
        {
            // The inner block destroys this storage before the second one is opened, so nothing
            // read later can come from its members.
            auto storage = storageFor(profile);
            run(storage->save(QStringLiteral("TN-AAAAAA-BBBBBB-CCCC"), QStringLiteral("tok-1"), QStringLiteral("42"),
                              QStringLiteral("ayşe")));
            run(storage->saveProfileImage(QStringLiteral("/uploads/p.png")));
            run(storage->saveWorkspaceLogo(QStringLiteral("/uploads/l.png")));
            QVERIFY(storage->canRemember());
        }
        auto again = storageFor(profile);
        QCOMPARE(run(again->readToken()), std::optional<QString>(QStringLiteral("tok-1")));
        QCOMPARE(run(again->readDeviceId()), std::optional<QString>(QStringLiteral("TN-AAAAAA-BBBBBB-CCCC")));
        QCOMPARE(run(again->readUserNumber()), std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(run(again->readUsername()), std::optional<QString>(QStringLiteral("ayşe")));
        QCOMPARE(run(again->readProfileImage()), std::optional<QString>(QStringLiteral("/uploads/p.png")));
        QCOMPARE(run(again->readWorkspaceLogo()), std::optional<QString>(QStringLiteral("/uploads/l.png")));
        // save takes no address and the profile is new, so this value has to be absent.
        QCOMPARE(run(again->readBaseUrl()), std::nullopt);

        // An empty text is a stored value, not an absent one.
        run(again->save(QStringLiteral("TN-AAAAAA-BBBBBB-CCCC"), QString(), QString(), std::nullopt));
        // The comparison separates an optional that holds an empty string from nullopt. The
        // temporary storage lives until the end of the full expression, so the read is finished
        // before it goes away.
        QCOMPARE(run(storageFor(profile)->readToken()), std::optional<QString>(QString()));
        run(again->clear());
    }

    void clearKeepsTheBaseAddressAndTheLockSwitch()
    {
        if (qEnvironmentVariableIsSet("TAVRIX_SECURE_STORE_CHILD"))
            QSKIP("child run");
        const QString profile = freshProfile();
        auto storage = storageFor(profile);
        // Both values go straight to the store under their raw keys. The first key has to be the
        // one readBaseUrl looks up, because the check after clear reads it that way.
        run(storage->store()->write(QStringLiteral("auth_api_base_url"), QStringLiteral("http://127.0.0.1:9")));
        run(storage->store()->write(QStringLiteral("biometric_enabled"), QStringLiteral("true")));
        run(storage->save(QStringLiteral("TN-X"), QStringLiteral("tok"), QStringLiteral("7"), QStringLiteral("u")));
        run(storage->saveProfileImage(QStringLiteral("p")));
        run(storage->clear());
        run(storage->clear());  // nothing left to delete is not an error

        auto again = storageFor(profile);
        QCOMPARE(run(again->readToken()), std::nullopt);
        QCOMPARE(run(again->readDeviceId()), std::nullopt);
        QCOMPARE(run(again->readUserNumber()), std::nullopt);
        QCOMPARE(run(again->readUsername()), std::nullopt);
        QCOMPARE(run(again->readProfileImage()), std::nullopt);
        QCOMPARE(run(again->readBaseUrl()), std::optional<QString>(QStringLiteral("http://127.0.0.1:9")));
        QCOMPARE(run(again->store()->read(QStringLiteral("biometric_enabled"))),
                 std::optional<QString>(QStringLiteral("true")));
        // clear leaves these two entries alone, so the test removes them itself to leave nothing
        // behind in the keyring.
        run(again->store()->remove(QStringLiteral("auth_api_base_url")));
        run(again->store()->remove(QStringLiteral("biometric_enabled")));
    }

    void twoProfilesStayApart()
    {
        if (qEnvironmentVariableIsSet("TAVRIX_SECURE_STORE_CHILD"))
            QSKIP("child run");
        const QString a = freshProfile();
        const QString b = freshProfile();
        auto first = storageFor(a);
        auto second = storageFor(b);
        run(first->save(QStringLiteral("TN-A"), QStringLiteral("token-a"), QStringLiteral("1"), std::nullopt));
        // Read before the second profile has saved anything: a value here could only have leaked
        // over from the first.
        QCOMPARE(run(second->readToken()), std::nullopt);
        run(second->save(QStringLiteral("TN-B"), QStringLiteral("token-b"), QStringLiteral("2"), std::nullopt));
        run(second->clear());
        QCOMPARE(run(storageFor(a)->readToken()), std::optional<QString>(QStringLiteral("token-a")));
        QCOMPARE(run(storageFor(b)->readToken()), std::nullopt);
        run(first->clear());
    }

    // Without any reachable credential store the values last for the run, in memory only.
    void withoutASecretService_data()
    {
        QTest::addColumn<bool>("privateBus");
        QTest::newRow("no session bus") << false;
        // The value true runs the child under dbus-run-session. Both rows ask the child for the
        // row named "no session bus", as the child branch never fetches the column.
        QTest::newRow("a keyring that cannot be opened") << true;
    }
    void withoutASecretService()
    {
        if (!qEnvironmentVariableIsSet("TAVRIX_SECURE_STORE_CHILD")) {
            QFETCH(bool, privateBus);
            QTemporaryDir home;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TAVRIX_SECURE_STORE_CHILD"), QStringLiteral("1"));
            // Nothing listens at this path inside the temporary directory. In the private bus row
            // dbus-run-session replaces the address with that of its own bus.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path()
                                                                     + QStringLiteral("/no-bus"));
            env.remove(QStringLiteral("DISPLAY"));
            // Whatever the child writes by these variables lands in the temporary directory, where
            // the search at the end looks, and not in the user's own home.
            for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
                env.insert(QString::fromLatin1(var), home.path());
            QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("withoutASecretService:no session bus")};
            if (privateBus)
                command.prepend(QStringLiteral("--"));
            QProcess child;
            child.setProcessEnvironment(env);
            // A file, not a pipe: a keyring daemon started on the child's bus may outlive it holding the pipe.
            const QString log = home.filePath(QStringLiteral("child.log"));
            child.setStandardOutputFile(log);
            // Both streams share one file; Append keeps opening it for stderr from cutting off
            // what stdout has written.
            child.setStandardErrorFile(log, QIODevice::Append);
            // start takes the list by reference, so it sees the list after takeFirst has removed
            // the program, whichever argument is evaluated first.
            child.start(privateBus ? QStringLiteral("dbus-run-session") : command.takeFirst(), command);
            QVERIFY(child.waitForFinished(60000));
            QFile logFile(log);
            QVERIFY(logFile.open(QIODevice::ReadOnly));
            const QByteArray out = logFile.readAll();
            QVERIFY2(child.exitCode() == 0, out.constData());
            // A skipped test also exits with 0, so the PASS line is what proves that the child's
            // checks ran.
            QVERIFY2(out.contains("PASS   : TestSecureStore::withoutASecretService(no session bus)"), out.constData());
            QVERIFY2(out.contains("values are kept for this run only"), out.constData());
            logFile.close();
            // The log lies in the searched directory too; without it the search covers only what
            // else the child's run left there.
            logFile.remove();
            QVERIFY(!anyFileHolds(home.path(), "secret-token-no-bus"));
            return;
        }
        auto storage = storageFor(freshProfile());
        // The spy is set up before the first save, because that is the call expected to turn
        // canRemember off, and to signal it once.
        QSignalSpy spy(storage.get(), &AuthStorage::canRememberChanged);
        run(storage->save(QStringLiteral("TN-C"), QStringLiteral("secret-token-no-bus"), QStringLiteral("3"),
                          std::nullopt));
        QVERIFY(!storage->canRemember());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(run(storage->readToken()), std::optional<QString>(QStringLiteral("secret-token-no-bus")));
        run(storage->clear());
        QCOMPARE(run(storage->readToken()), std::nullopt);
        // Saved again after clear, so the token is still held when the child exits. Had it been
        // written to disk, the parent's search would have something to find.
        run(storage->save(QStringLiteral("TN-C"), QStringLiteral("secret-token-no-bus"), QStringLiteral("3"),
                          std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "test_secure_store.moc"
