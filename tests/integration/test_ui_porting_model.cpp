// The settings page's export and import over the stand-in server: notes exported through the model come
// back through its import on another account with their fields, attachments uploaded first; a cancelled
// run stops early; the summary lists what was skipped and the uploads that failed offline.
#include "notes_fixtures.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "state/notes_controller.h"
#include "ui/settings/porting_model.h"

#include "dev_server.h"
#include "test_support.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;

namespace {

// Asks the server directly instead of going through a controller, so the checks see what was
// really stored for the account. The limit of 500 leaves room for the largest folder here, 400
// files.
QList<QCborMap> serverNotes(test::DevServer &server, const test::DevServer::Account &account)
{
    QList<QCborMap> out;
    const auto reply = server.request("GET", QStringLiteral("/notes?limit=500"), {}, test::DevServer::auth(account));
    for (const QCborValue &v : reply.json.toArray())
        out << v.toMap();
    return out;
}

// The first note with the title wins. With no match the map is empty, so its fields read as empty
// strings and a comparison with the expected text fails.
QCborMap byTitle(const QList<QCborMap> &notes, const QString &title)
{
    for (const QCborMap &n : notes)
        if (n.value(QStringLiteral("title")).toString() == title)
            return n;
    return {};
}

// Opening with WriteOnly truncates a file that is already there. The QFile closes when it goes out
// of scope, so the bytes are on disk before a run reads the folder. A failed QVERIFY returns from
// this helper only; the test is marked failed but its caller goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Call this right after starting a run, with no event processing in between: the spy is created
// after the start, so a finished signal emitted earlier would be missed and the wait would last
// its full 20 seconds. The model must also have left its busy state by the time the wait returns.
bool runToEnd(PortingModel &model)
{
    QSignalSpy finished(&model, &PortingModel::finished);
    return finished.wait(20000) && !model.busy();
}

QList<int> reasons(const PortingModel &model)
{
    QList<int> out;
    for (const QVariant &v : model.skipped())
        out << v.toMap().value(QStringLiteral("reason")).toInt();
    return out;
}

} // namespace

// The tests share one server but each creates its own accounts, so the note counts of one test are
// not changed by another.
class TestPortingModel : public QObject
{
    Q_OBJECT

    test::DevServer m_server;

private slots:
    // QtTest calls this before each test function. The offline test leaves the server stopped, and
    // this brings it back for the next one.
    void init()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
    }

    void exportThenImportRoundTrip()
    {
        const auto alice = m_server.createUser(QStringLiteral("alice"));
        const auto bob = m_server.createUser(QStringLiteral("bob"));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("export"));

        {
            // The block ends alice's session and her model before bob's are set up; only the
            // exported folder and the server carry over.
            test::SignedInNotes d(m_server, alice);
            Note due = test::draft(QStringLiteral("Dentist"), QStringLiteral("Tuesday, bring the card.\n\n- [ ] call"));
            due.dueDate = *DateTime::parse(u"2030-04-02T09:30:00Z");
            due.isReminderSet = true;
            QVERIFY(test::await(d.notes.addNote(due)));
            QVERIFY(test::await(d.notes.addNote(test::draft(QStringLiteral("Shopping"), QStringLiteral("milk, eggs")))));
            const auto gone = test::await(d.notes.addNote(test::draft(QStringLiteral("Old"))));
            QVERIFY(gone);
            test::await(d.notes.moveToTrash(gone->id));

            PortingModel model;
            model.setController(&d.notes);
            QSignalSpy progress(&model, &PortingModel::progressChanged);
            QVERIFY(model.exportTo(QUrl::fromLocalFile(folder), PortingModel::Markdown));
            // Busy is already set when exportTo returns, before any event is processed, which is
            // what lets the second call be refused. The refused call leaves the first run intact:
            // its count is still 2 below.
            QVERIFY(model.busy());
            QVERIFY(!model.exportTo(QUrl::fromLocalFile(folder), PortingModel::Markdown));  // one run at a time
            QVERIFY(runToEnd(model));
            QCOMPARE(model.lastRun(), PortingModel::Export);
            QVERIFY(model.error().isEmpty());
            QVERIFY(!model.cancelled());
            QCOMPARE(model.noteCount(), 2);  // the trash stays behind
            QCOMPARE(model.done(), 2);
            QVERIFY(progress.count() >= 2);
        }
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files).size(), 2);
        // An image beside the files, linked from a note of the folder: uploaded before the note is created.
        write(folder + u"/photo.png"_qs, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
        write(folder + u"/Trip.md"_qs, "# Trip\n\nThe view: ![view](photo.png)\n");
        // The length is passed because of the NUL inside: 4 + 1 + 4 = 9 bytes. Built from the bare
        // literal, the array would end after "text".
        write(folder + u"/broken.txt"_qs, QByteArray("text\0more", 9));

        test::SignedInNotes d(m_server, bob);
        PortingModel model;
        model.setController(&d.notes);
        // The import gets the API for its uploads; the export above ran with the controller alone.
        model.setApi(&d.api);
        QVERIFY(model.importFrom(QUrl::fromLocalFile(folder)));
        QVERIFY(runToEnd(model));
        QCOMPARE(model.lastRun(), PortingModel::Import);
        QVERIFY2(model.error().isEmpty(), qPrintable(model.error()));
        // Two exported notes plus Trip.md make 3. The image and broken.txt lie in the same folder
        // but do not count as notes.
        QCOMPARE(model.noteCount(), 3);
        QVERIFY(model.failedUploads().isEmpty());
        // Looks for the one reason instead of comparing the whole list, so further skipped entries
        // would not fail the test.
        QVERIFY(reasons(model).contains(int(SkipReason::BinaryData)));

        const QList<QCborMap> onServer = serverNotes(m_server, bob);
        QCOMPARE(onServer.size(), 3);
        const QCborMap dentist = byTitle(onServer, QStringLiteral("Dentist"));
        QCOMPARE(dentist.value(QStringLiteral("content")).toString(), QStringLiteral("Tuesday, bring the card.\n\n- [ ] call"));
        QCOMPARE(dentist.value(QStringLiteral("isReminderSet")).toBool(), true);
        // Both sides are parsed and compared as points in time, so the server may spell the date
        // differently.
        QCOMPARE(DateTime::parse(dentist.value(QStringLiteral("dueDate")).toString())->toQDateTime(),
                 DateTime::parse(u"2030-04-02T09:30:00Z")->toQDateTime());
        QCOMPARE(byTitle(onServer, QStringLiteral("Shopping")).value(QStringLiteral("content")).toString(), QStringLiteral("milk, eggs"));
        // The link now names the uploaded file's address, not the local name.
        const QString trip = byTitle(onServer, QStringLiteral("Trip")).value(QStringLiteral("content")).toString();
        QVERIFY2(!trip.contains(u"](photo.png)"_qs), qPrintable(trip));
        QVERIFY2(trip.contains(u"![view]("_qs), qPrintable(trip));
    }

    void offlineImportQueuesNotesAndReportsUploads()
    {
        const auto carol = m_server.createUser(QStringLiteral("carol"));
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("pic.png")), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'y'));
        write(dir.filePath(QStringLiteral("Holiday.md")), "# Holiday\n\n![pic](pic.png)\n");
        test::SignedInNotes d(m_server, carol);
        // Stopped only after the account and the signed-in fixture exist, so the outage meets the
        // import and not the setup.
        m_server.stop();

        PortingModel model;
        model.setController(&d.notes);
        model.setApi(&d.api);
        QVERIFY(model.importFrom(QUrl::fromLocalFile(dir.path())));
        QVERIFY(runToEnd(model));
        // A note that is only queued counts as imported, even though its attachment failed to
        // upload.
        QCOMPARE(model.noteCount(), 1);
        QCOMPARE(model.failedUploads().size(), 1);
        QVERIFY(model.failedUploads().first().contains(u"pic.png"_qs));
        // The queue is read through a static call, not through the fixture, so the exact size of 1
        // also requires that no operation of an earlier test is left in it.
        const QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().type, SyncOpType::create);
        QCOMPARE(ops.first().title, std::optional<QString>(QStringLiteral("Holiday")));
        // The link stays as it was: nothing is lost.
        QVERIFY(ops.first().content->contains(u"pic.png"_qs));
    }

    void cancelStopsEarly()
    {
        const auto dave = m_server.createUser(QStringLiteral("dave"));
        QTemporaryDir dir;
        // Enough files that the run is still going when the cancel takes effect, yet below the 500
        // notes that serverNotes asks for.
        const int files = 400;
        for (int i = 0; i < files; ++i)
            write(dir.filePath(QStringLiteral("n%1.md").arg(i)), QStringLiteral("# Note %1\n\nbody\n").arg(i).toUtf8());
        test::SignedInNotes d(m_server, dave);
        PortingModel model;
        model.setController(&d.notes);
        model.setApi(&d.api);
        QVERIFY(model.importFrom(QUrl::fromLocalFile(dir.path())));
        // Cancelled before the event loop runs again. A cancelled run still emits finished, which
        // runToEnd relies on.
        model.cancel();
        QVERIFY(runToEnd(model));
        QVERIFY(model.cancelled());
        QVERIFY(model.noteCount() < files);
        // How far the run got is not fixed, but its count must match the server: notes created
        // before the stop stay there and are counted.
        QCOMPARE(int(serverNotes(m_server, dave).size()), model.noteCount());

        // The next run starts afresh.
        QTemporaryDir out;
        QVERIFY(model.exportTo(QUrl::fromLocalFile(out.path()), PortingModel::Html));
        QVERIFY(runToEnd(model));
        QVERIFY(!model.cancelled());
        // Exports whatever the cancelled import left, so the expected number is taken from the
        // controller.
        QCOMPARE(model.noteCount(), int(d.notes.allNotes().size()));
    }

    // The editor's export of its one note; the header line of HTML files is in the screens' language.
    void exportOfOneNoteInTheAppLanguage()
    {
        const auto fay = m_server.createUser(QStringLiteral("fay"));
        test::SignedInNotes d(m_server, fay);
        Note due = test::draft(QStringLiteral("Zahnarzt"), QStringLiteral("Karte mitnehmen"));
        due.dueDate = *DateTime::parse(u"2030-04-02T09:30:00Z");
        const auto added = test::await(d.notes.addNote(due));
        QVERIFY(added);
        // A second note that must not be exported; without it, a run that ignored the chosen ids
        // would pass too.
        QVERIFY(test::await(d.notes.addNote(test::draft(QStringLiteral("Einkauf")))));
        S::setLanguage(QStringLiteral("de"));
        // The language is global state. The guard puts English back even when a failed check
        // returns early.
        const auto english = qScopeGuard([] { S::setLanguage(QStringLiteral("en")); });
        PortingModel model;
        model.setController(&d.notes);
        model.setNoteIds({QVariant::fromValue(added->id)});
        QTemporaryDir out;
        QVERIFY(model.exportTo(QUrl::fromLocalFile(out.path()), PortingModel::Html));
        QVERIFY(runToEnd(model));
        QCOMPARE(model.noteCount(), 1);
        // The exact list proves both the file name, taken from the title, and that nothing else
        // was written.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("Zahnarzt.html")});
        QFile page(out.filePath(QStringLiteral("Zahnarzt.html")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // The creation date is the day of the run, so only the first two digits of its year are
        // compared; the due date is fixed and checked in full.
        QVERIFY2(html.contains(u"Erstellt 20"_qs) && html.contains(u"Fällig 2030-04-02"_qs), qPrintable(html));
        QVERIFY(!html.contains(u"Created"_qs) && !html.contains(u"Due "_qs));
    }

    // Both runs start normally and return true; the failure shows only in error() once finished
    // has come.
    void unreadableSourceIsAnError()
    {
        const auto erin = m_server.createUser(QStringLiteral("erin"));
        test::SignedInNotes d(m_server, erin);
        PortingModel model;
        model.setController(&d.notes);
        QVERIFY(model.importFrom(QUrl::fromLocalFile(QStringLiteral("/nonexistent/notes.enex"))));
        QVERIFY(runToEnd(model));
        QVERIFY(!model.error().isEmpty());
        QCOMPARE(model.noteCount(), 0);

        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("file")), "x");
        // The target is an existing plain file, so no export folder can be made there. The model
        // is reused after its failed import, which must not block the new run.
        QVERIFY(model.exportTo(QUrl::fromLocalFile(dir.filePath(QStringLiteral("file"))), PortingModel::Markdown));
        QVERIFY(runToEnd(model));
        QVERIFY(!model.error().isEmpty());
    }
};

QTEST_MAIN(TestPortingModel)
#include "test_ui_porting_model.moc"
