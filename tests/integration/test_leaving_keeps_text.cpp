// What was typed a moment before the program ended is never lost: the notes controller keeps an editor's
// text on this device, and the real client under Xvfb, typed into with xdotool, is closed, terminated or
// killed one second later and started again.
#include "auth/auth_storage.h"
#include "cache/draft_journal.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "platform/desktop_notifier.h"
#include "platform/run_config.h"
#include "services/notification_service.h"
#include "notes_fixtures.h"
#include "platform/secure_store_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

// A program's output, read as it comes.
struct Output
{
    // Kept whole, since reading empties the process's buffer: a text that arrives in two pieces is
    // still found, and one seen earlier can be looked for again.
    QByteArray text;
    bool has(QProcess &process, const QByteArray &part)
    {
        text += process.readAll();
        return text.contains(part);
    }
};

// Blocks until the tool ends and returns its trimmed standard output. A tool that cannot start or
// runs out of time gives an empty string, the same as one that prints nothing; its exit code and
// error output are not looked at.
QString toolOutput(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess p;
    p.start(program, arguments);
    // On a timeout, leaving the function destroys the QProcess, which kills a tool still running.
    if (!p.waitForFinished(timeoutMs))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The desktop's notification service, as far as the client uses it.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList bodies;

public slots:
    // Qt derives the D-Bus signature from the parameter types, so they must stay as the
    // notification interface defines them, unused ones included. The number returned is the
    // notification's id: the list grows first, so the first id is 1 and never the reserved 0.
    quint32 Notify(const QString &, quint32, const QString &, const QString &summary, const QString &body,
                   const QStringList &, const QVariantMap &, int)
    {
        summaries << summary;
        bodies << body;
        return quint32(bodies.size());
    }
    void CloseNotification(quint32) {}
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
};

} // namespace

// The tests share one data folder, server, account and X display; a profile name of its own keeps
// each case's local state apart. A case signs its profile in, starts the real client on it, waits
// for a log line, a window or stored data, ends the process and then looks at what a second start
// or the server shows. Because the account is shared, notes made by one case are on the server for
// the later ones too.
class TestLeavingKeepsText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    test::DevServer m_server;
    test::DevServer::Account m_account;
    QProcess m_xvfb;
    QString m_display;

    // Returns once the process has been launched, not when the client is ready; callers wait for a
    // sign of that themselves. With onDisplay the window opens on the Xvfb display, where xdotool
    // can reach it, otherwise it is drawn offscreen.
    std::unique_ptr<QProcess> startClient(const QString &profile, const QStringList &extra, bool onDisplay)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The same folder for every start: a second start of a profile finds what the first one
        // left.
        env.insert(QStringLiteral("TAVRIX_DATA_DIR"), m_data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // The tests wait for lines of these categories, such as "[Editor] Opened note", so they
        // must be switched on.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("tavrix.ui.editor.session.debug=true\ntavrix.notes.info=true"));
        process->setProcessEnvironment(env);
        // Qt writes its log to standard error; merged, it can be read by Output through readAll().
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(TAVRIX_CLIENT_PATH),
                       QStringList{QStringLiteral("--profile"), profile, QStringLiteral("--server"), m_server.baseUrl(),
                                   QStringLiteral("--new-instance")}
                           + extra);
        test::endWithTest(*process);
        return process;
    }

    // The profile is signed in as the test's account, as after a sign-in in the client.
    void signIn(const QString &profile)
    {
        // Has to be done before startClient(), so that the client finds the session at its start
        // and needs no sign-in page.
        AuthStorage storage(SessionFallbackStore::forProfile(profile));
        test::run(storage.save(m_account.deviceId, m_account.token, m_account.userNumber, m_account.username));
    }

    // Posts the note straight to the server, so the client has to fetch it like a note from
    // another device. A reply without an id gives 0, which the caller checks for.
    qint64 createNote(const QString &content)
    {
        const auto reply = m_server.request("POST", QStringLiteral("/notes"),
                                            test::draft(QStringLiteral("Leaving"), content).toJson(),
                                            test::DevServer::auth(m_account));
        return reply.json.toMap().value(QStringLiteral("id")).toInteger();
    }

    // Asks the server anew at each call, which lets the tests poll it; a note without content
    // reads as an empty string.
    QString serverContent(qint64 id)
    {
        return test::serverNote(m_server, m_account, id).value(QStringLiteral("content")).toString();
    }

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            TAVRIX_SKIP_MISSING("no session bus (run through scripts/test)");
        // python3 runs the script that closes the window.
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            TAVRIX_SKIP_MISSING("Xvfb, xdotool or python3 missing (scripts/setup installs them)");
        QVERIFY(m_data.isValid());
        QVERIFY(m_server.start());
        m_account = m_server.createUser(QStringLiteral("leaver"));
        QVERIFY(!m_account.token.isEmpty());
        // No hub: its live updates would bring the typed text to the server before the program ends.
        QVERIFY(m_server.injectFault("GET", QStringLiteral("/hubs/*"), 503, 1000000));
        // Both methods are refused, with a count far above what the run will use, so the fault
        // lasts for all tests.
        QVERIFY(m_server.injectFault("POST", QStringLiteral("/hubs/*"), 503, 1000000));
        // A display of the test's own.
        int number = 80 + int(QCoreApplication::applicationPid() % 100);
        // Starting from the process id keeps parallel runs apart: pid 12345 gives 80 + 45 = 125,
        // and if the socket of that display exists, 126 is tried next.
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        m_display = QStringLiteral(":%1").arg(number);
        qputenv("DISPLAY", m_display.toUtf8());  // for xdotool and the closing script
        // The screen is larger than the window sizes used below (1000x640 and 900x700), so they
        // fit whole.
        m_xvfb.start(QStringLiteral("Xvfb"), {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        test::endWithTest(m_xvfb);
        // The server's socket file shows that the display exists; a client started earlier could
        // find none.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)), 10000);
    }

    // A reminder that fell due while the program was closed is shown at its next start, once.
    void reminderDueWhileClosedIsShownAtNextStart()
    {
        const QString profile = QStringLiteral("reminders");
        signIn(profile);
        NotificationRecorder recorder;
        // A connection of its own, apart from sessionBus(), so it can be closed by name at the
        // end.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recorder"));
        // The object is registered before the name is claimed: whoever sees the name can already
        // call it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY2(bus.registerService(QStringLiteral("org.freedesktop.Notifications")),
                 "another notification service owns the name");
        // Set on another device: due in ten seconds. This device lists it, then is closed before it is due.
        Note remote = test::draft(QStringLiteral("Call back"), QStringLiteral("due while closed"));
        // Counted in microseconds: 10'000'000 are ten seconds.
        remote.dueDate = DateTime::nowUtc().addMicroseconds(10'000'000);
        remote.isReminderSet = true;
        const auto posted = m_server.request("POST", QStringLiteral("/notes"), remote.toJson(),
                                             test::DevServer::auth(m_account));
        QVERIFY(posted.json.toMap().value(QStringLiteral("id")).toInteger() > 0);
        {
            auto client = startClient(profile, {}, false);
            // Points this process at the client's data folder and profile, so that the store
            // opened below is the client's own file.
            RunConfig::setDataBaseDir(m_data.path());
            RunConfig::setProfile(profile);
            // Read from the client's store file (it may be busy writing: then asked again).
            const auto scheduled = [] {
                bool has = false;
                try {
                    // Each poll opens the store afresh, to see what the client has written since,
                    // and the reset at the end lets go of it again. An exception counts as "not
                    // yet", and the next poll tries again.
                    StoreBootstrap::reset();
                    StoreBootstrap::ensureInitialized();
                    has = !Store::instance()
                               .read(QString::fromLatin1(NotificationService::kBox), QStringLiteral("scheduled"))
                               .toMap()
                               .isEmpty();
                } catch (const std::exception &e) {
                    qInfo() << "store not read:" << e.what();
                }
                StoreBootstrap::reset();
                return has;
            };
            // The client may be closed only after its schedule is stored, for the next start is to
            // work from it.
            QTRY_VERIFY_WITH_TIMEOUT(scheduled(), 30000);
            client->terminate();
            QVERIFY(client->waitForFinished(30000));
        }
        // A notification here would mean the client was still running when the reminder fell due,
        // which is not the case under test.
        QVERIFY(recorder.bodies.isEmpty());
        // Waits out the time left plus half a second: with 4 s to go, 4'000'000 / 1000 + 500 =
        // 4500 ms. If the due time is long past, the sum is negative and becomes 0.
        QTest::qWait(int(std::max<qint64>(0, (remote.dueDate->microsecondsSinceEpoch()
                                               - DateTime::nowUtc().microsecondsSinceEpoch()) / 1000 + 500)));

        for (int run = 0; run < 2; ++run) {
            auto client = startClient(profile, {}, false);
            // The recorder lives through both runs, so in the second one this holds at once. That
            // is why a fixed wait follows before the count is checked: a repeated notification
            // needs time to arrive.
            QTRY_COMPARE_WITH_TIMEOUT(recorder.bodies, QStringList{QStringLiteral("due while closed")}, 30000);
            if (run == 1)
                QTest::qWait(3000);  // a second start shows nothing again
            QCOMPARE(recorder.bodies.size(), 1);
            client->terminate();
            QVERIFY(client->waitForFinished(30000));
        }
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recorder"));
    }

    // The menu entry's "New Note" (--new-note) opens the editor on a new note once signed in.
    void newNoteFromTheMenuEntry()
    {
        const QString profile = QStringLiteral("new-note");
        signIn(profile);
        auto client = startClient(profile, {QStringLiteral("--new-note")}, false);
        Output out;
        // This line is logged when the editor has opened, so it also shows that the stored sign-in
        // was accepted.
        QTRY_VERIFY_WITH_TIMEOUT(out.has(*client, "[Editor] Opened a new note"), 60000);
        client->terminate();
        QVERIFY(client->waitForFinished(30000));
    }

    // The window comes back at the size it had, per profile, and its title names a profile other than the
    // default one.
    void windowSizeKeptPerProfile()
    {
        const QString profile = QStringLiteral("window");
        signIn(profile);
        QString window;
        for (int run = 0; run < 2; ++run) {
            auto client = startClient(profile, {}, true);
            // Until the window is visible xdotool prints nothing, the first split part is empty
            // and the search is repeated. With several ids the first one is taken.
            QTRY_VERIFY_WITH_TIMEOUT(
                !(window = toolOutput(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(client->processId())})
                              .split(u'\n')
                              .value(0))
                     .isEmpty(),
                60000);
            QCOMPARE(toolOutput(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}),
                     QStringLiteral("Tavrix Notes · Pemvane — window"));
            if (run == 0) {
                // The first run sets a size, and the second, started on the same profile, must
                // open with it. --sync waits until the new size is in effect.
                toolOutput(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
                                                      QStringLiteral("1000"), QStringLiteral("640")});
            } else {
                const QString geometry =
                    toolOutput(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
                QVERIFY2(geometry.contains(QStringLiteral("Geometry: 1000x640")), qPrintable(geometry));
            }
            // Gives the client a moment to notice the resize before it is told to end.
            QTest::qWait(500);
            client->terminate();
            QVERIFY(client->waitForFinished(30000));
        }
    }

    void cleanupTestCase()
    {
        // Qt Test calls this by its name after the last test, wherever it stands in the class.
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    // A word typed one second before the program ends reaches the note: the autosave (3 s) has not run.
    void wordTypedJustBeforeLeavingSurvives_data()
    {
        QTest::addColumn<QString>("how");
        // The first three let the client run its own shutdown; SIGKILL gives it no chance to, so
        // there the text must already be on disk.
        QTest::newRow("window closed") << QStringLiteral("close");
        QTest::newRow("Ctrl+Q") << QStringLiteral("quit");
        QTest::newRow("SIGTERM") << QStringLiteral("term");
        QTest::newRow("SIGKILL") << QStringLiteral("kill");
    }
    void wordTypedJustBeforeLeavingSurvives()
    {
        QFETCH(QString, how);
        // Profile and word carry the row's name ("leave-kill", "kiwikill"), so a row cannot pass
        // on text left by another.
        const QString profile = QStringLiteral("leave-") + how;
        const QString word = QStringLiteral("kiwi") + how;
        signIn(profile);
        const qint64 id = createNote(QStringLiteral("Start of the note."));
        QVERIFY(id > 0);

        // The fixed size makes the click position below known: 450 is the middle of a window 900
        // wide.
        auto client = startClient(profile, {QStringLiteral("--open-note"), QString::number(id), QStringLiteral("--size"),
                                            QStringLiteral("900x700")},
                                  true);
        Output out;
        // Typing must wait for this, or the keys would go to a page without the note.
        QTRY_VERIFY_WITH_TIMEOUT(out.has(*client, QStringLiteral("[Editor] Opened note %1").arg(id).toUtf8()), 90000);
        const QString window = toolOutput(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--pid"), QString::number(client->processId())})
                                   .split(u'\n')
                                   .value(0);
        QVERIFY2(!window.isEmpty(), "no window of the client");
        QTest::qWait(1000);  // the page settles
        // The test starts no window manager on its display, so nothing else would give the window
        // the keyboard focus.
        toolOutput(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // Into the content, below its text: the cursor goes to its end.
        toolOutput(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                              QStringLiteral("450"), QStringLiteral("450"), QStringLiteral("click"),
                                              QStringLiteral("1")});
        // The space keeps the word apart from "note." before it. At 40 ms a key, the ten keys of "
        // kiwiclose" take about 0.4 s, so with the wait below the program ends well within the 3 s
        // of the autosave.
        toolOutput(QStringLiteral("xdotool"),
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral(" ") + word});
        QTest::qWait(1000);

        if (how == u"close") {
            // The script is expected to print nothing; whatever it writes to standard output fails
            // the comparison and shows up in its message.
            QCOMPARE(toolOutput(QStringLiteral("python3"), {QStringLiteral(TAVRIX_SOURCE_DIR "/tests/support/x11_close_window.py"),
                                                           window}),
                     QString());
        } else if (how == u"quit") {
            toolOutput(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        } else if (how == u"term") {
            client->terminate();
        } else {
            client->kill();
        }
        QVERIFY(client->waitForFinished(30000));
        // A killed process is reported as crashed, so its status is not checked. For SIGTERM a
        // normal exit with code 0 shows that the client handled the signal and shut down in order.
        if (how != u"kill") {
            QCOMPARE(client->exitStatus(), QProcess::NormalExit);
            QCOMPARE(client->exitCode(), 0);
        }
        // Called for its reading alone: it collects the last output of the ended client for the
        // failure message below.
        out.has(*client, "");
        // Makes sure the word exists on this device alone at this point, so that what the next
        // start sends can only come from what was kept locally.
        QVERIFY2(!serverContent(id).contains(word), "sent before leaving: the test would show nothing");

        // The next start sends it (or, after a kill, recovers it from the draft journal first).
        auto again = startClient(profile, {}, false);
        Output next;
        QTRY_VERIFY2_WITH_TIMEOUT(serverContent(id).contains(word), qPrintable(QString::fromUtf8(out.text)), 45000);
        // The log line tells recovery from the journal apart from an ordinary send. `next` has
        // read nothing so far, so it also finds a line written before the word reached the server.
        if (how == u"kill")
            QTRY_VERIFY_WITH_TIMEOUT(next.has(*again, "[Notes] Recovered the unsaved text of note"), 10000);
        again->terminate();
        QVERIFY(again->waitForFinished(30000));
    }
};

// The windows belong to the client processes; the test itself needs just an event loop, for D-Bus,
// the processes and the timed waits.
QTEST_GUILESS_MAIN(TestLeavingKeepsText)
#include "test_leaving_keeps_text.moc"
