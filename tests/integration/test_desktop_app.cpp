// The real client program on the test's private session bus: one window per profile.
#include "single_instance.h"

#include "dev_server.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;

// Starts the real client as child processes and watches them from outside: by the service name
// each open profile holds on the session bus, by exit codes and by what they write to standard
// error. The clients share one data directory and one DevServer, both kept for the whole run,
// while the profile given on the command line decides which window a start belongs to.
class TestDesktopApp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    test::DevServer m_server;

    // The environment is a copy of the test's own, so the session bus address is passed on; the
    // data directory and the offscreen platform are set on top, which lets the client run without
    // a display.
    std::unique_ptr<QProcess> startClient(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRIX_DATA_DIR"), m_data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(TAVRIX_CLIENT_PATH), arguments);
        test::endWithTest(*process);
        return process;
    }

    // Asks the bus whether the name made from the profile directory has an owner. It does not tell
    // which process that is.
    static bool owns(const QString &profileDir)
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::serviceName(profileDir));
    }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            TAVRIX_SKIP_MISSING("no session bus (run through scripts/test)");
        QVERIFY(m_data.isValid());
        QVERIFY(m_server.start());
    }

    // A second start of an open profile hands its command line to the open window and ends with 0; another
    // profile starts a window of its own.
    void secondStartGoesToTheOpenWindow()
    {
        // These paths must equal the ones the client makes from --profile under TAVRIX_DATA_DIR,
        // or owns() would ask for a name that no client claims.
        const QString one = m_data.filePath(QStringLiteral("profiles/one"));
        const QString two = m_data.filePath(QStringLiteral("profiles/two"));
        auto first = startClient({QStringLiteral("--profile"), QStringLiteral("one"), QStringLiteral("--server"),
                                  m_server.baseUrl()});
        QTRY_VERIFY_WITH_TIMEOUT(owns(one), 30000);

        // Differs from the first start in its server and adds a note, so both effects can be told
        // apart: the server must be left alone, the note must arrive.
        auto second = startClient({QStringLiteral("--profile"), QStringLiteral("one"), QStringLiteral("--server"),
                                   QStringLiteral("http://127.0.0.1:9"), QStringLiteral("--open-note"),
                                   QStringLiteral("42")});
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The other server is not taken over, and the user is told.
        QVERIFY2(second->readAllStandardError().contains("keeps it"), "no word about the server kept");
        QByteArray firstLog;
        // Each read returns only what is new since the last one, so the pieces are joined until
        // the whole message is there.
        QTRY_VERIFY_WITH_TIMEOUT((firstLog += first->readAllStandardError()).contains(
                                     "handed over its command line (note 42)"),
                                 10000);
        QCOMPARE(first->state(), QProcess::Running);

        auto other = startClient({QStringLiteral("--profile"), QStringLiteral("two"), QStringLiteral("--server"),
                                  m_server.baseUrl()});
        QTRY_VERIFY_WITH_TIMEOUT(owns(two), 30000);
        QCOMPARE(other->state(), QProcess::Running);
        QVERIFY(owns(one));

        for (auto *p : {first.get(), other.get()}) {
            p->terminate();
            QVERIFY(p->waitForFinished(15000));
        }
        // The names must be released once the processes end, or a later start would find a window
        // that is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!owns(one) && !owns(two), 5000);
    }
};

// The test needs no GUI itself; the windows belong to the client processes.
QTEST_GUILESS_MAIN(TestDesktopApp)
#include "test_desktop_app.moc"
