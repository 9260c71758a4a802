// Kills a process that writes notes with their versions (and thins the history now and then) with SIGKILL,
// and checks that the store opens, every version reads, and each note's newest version is its stored text.
#include "cache/note_history.h"
#include "cache/notes_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace tavrix;

namespace {

constexpr int kNotes = 20;
// In microseconds, the unit addMicroseconds takes.
constexpr qint64 kMinute = 60'000'000;

DateTime base() { return *DateTime::parse(u"2026-01-01T08:00:00Z"); }

NoteHistory::Limits limits()
{
    NoteHistory::Limits l;
    l.capFloorBytes = 300'000;  // small enough for thinning to delete while the writer runs
    return l;
}

// The same number gives the same text on each call. The number is the second word of the first
// line, which is how the test later tells which write a stored note came from.
QString contentOf(int i)
{
    // Mostly incompressible, with text outside ASCII, of varying length.
    QString text = QStringLiteral("Version %1 — ünïcödé 日本語 مرحبا\n").arg(i);
    quint32 x = quint32(i) * 2654435761u;
    // Between 500 and 2300 letters: 8 % 7 is 1, so version 8 gets 800.
    for (int k = 0; k < 500 + (i % 7) * 300; ++k) {
        // Unsigned arithmetic wraps by definition, so the sequence is well defined. The letter
        // comes from the top bits, since the low bits of such a generator repeat after short
        // periods.
        x = x * 1664525u + 1013904223u;
        text.append(QChar(u'a' + char16_t((x >> 24) % 26)));
    }
    return text;
}

// Child: writes a note and its version in one transaction, forever, printing the number of each committed one.
int runWriter(const QString &baseDir)
{
    RunConfig::setDataBaseDir(baseDir);
    StoreBootstrap::ensureInitialized();
    NoteHistory history(limits());
    QList<Note> notes;
    for (int i = 0; i < kNotes; ++i) {
        Note n;
        n.id = i + 1;
        n.createdAt = base();
        notes << n;
    }
    for (int i = 1;; ++i) {
        // The notes take turns: i = 1 writes the note with id 2, i = 20 the one with id 1. Each
        // note so gets a new version every 20 steps, 60 minutes apart by the times used here.
        Note &n = notes[i % kNotes];
        n.title = QStringLiteral("Note %1").arg(n.id);
        n.content = contentOf(i);
        const DateTime at = base().addMicroseconds(i * 3 * kMinute);
        Store::instance().queueTransaction([&] {
            NotesCache::writeNoteChanges({n}, {}, notes);
            history.record(n.id, n.title, n.content, i % 3 ? VersionSource::localSave : VersionSource::received,
                           QStringLiteral("TN-CRASH"), at);
        });
        if (i % 40 == 0)
            history.thin(at);
        std::printf("%d\n", i);
        // Standard output is a pipe here and would be buffered in blocks; without the flush the
        // parent would learn of commits long after they happened.
        std::fflush(stdout);
    }
}

} // namespace

class TestNoteHistoryCrash : public QObject
{
    Q_OBJECT

private slots:
    // The child is this same executable, sent into runWriter by the environment variable that main
    // looks at. After the kill, this process opens the child's store and checks it.
    void killedWriterLeavesTheHistoryConsistent()
    {
        QTemporaryDir dir;
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRIX_HISTORY_WRITER"), dir.path());
        child.setProcessEnvironment(env);
        child.start();
        QVERIFY(child.waitForStarted());

        int lastCommitted = 0;
        QByteArray pending;
        // At 400 each of the 20 notes has been written 20 times and the history thinned 10 times.
        // The loop also ends when no output comes for 20 s.
        while (lastCommitted < 400 && child.waitForReadyRead(20000)) {
            pending += child.readAllStandardOutput();
            // A read can end inside a number, so only whole lines count: "12\n13\n1" gives 13 and
            // keeps "1" for the next read.
            const int nl = pending.lastIndexOf('\n');
            if (nl < 0)
                continue;
            const QList<QByteArray> lines = pending.left(nl).split('\n');
            pending = pending.mid(nl + 1);
            lastCommitted = lines.last().toInt();
        }
        QVERIFY2(lastCommitted >= 400, "writer did not get going");
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        // Shows that the signal ended the writer, not a normal exit of its own.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
        QVERIFY(Store::instance().status().isOk());
        {
            // The connection and its query live in their own block because Qt wants both gone
            // before removeDatabase is called.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite")));
            QVERIFY(raw.open());
            QSqlQuery check(raw);
            QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));

        NoteHistory history(limits());
        const QList<Note> notes = NotesCache::readNotes();
        QCOMPARE(notes.size(), kNotes);
        int newestWritten = 0;
        for (const Note &n : notes) {
            const QList<NoteVersion> versions = history.versions(n.id);
            QVERIFY(!versions.isEmpty());
            // The note and its newest version were written together.
            const auto newest = history.text(versions.first().id);
            QVERIFY(newest);
            QCOMPARE(newest->content, n.content);
            QCOMPARE(newest->title, n.title);
            for (const NoteVersion &v : versions) {
                QVERIFY(v.readable);
                QVERIFY(history.text(v.id));
            }
            // Takes the number back out of the text: "Version 412 — …" gives 412.
            newestWritten = std::max(newestWritten, n.content.toString().section(u' ', 1, 1).toInt());
        }
        // A number is printed only after its transaction, so a write the parent has read about
        // must have survived the kill.
        QVERIFY(newestWritten >= lastCommitted);
        QVERIFY(newestWritten <= lastCommitted + 2);
        QVERIFY(history.storedBytes() > 0);

        // And the history takes writes again.
        const auto r = history.record(1, QStringLiteral("after"), QStringLiteral("after the crash"),
                                      VersionSource::received, QStringLiteral("TN-CRASH"),
                                      base().addMicroseconds(1'000'000 * kMinute));
        // The added version is dated 1,000,000 minutes after base(), far beyond the writer's 3
        // minutes per step, so it is later than those already stored.
        QCOMPARE(r.outcome, NoteHistory::Outcome::added);
        QCOMPARE(history.text(r.versionId)->content, QStringLiteral("after the crash"));
        StoreBootstrap::reset();
        RunConfig::setDataBaseDir(QString());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The variable is set only for the child, which then writes until it is killed and never
    // reaches the tests.
    const QString writerDir = qEnvironmentVariable("TAVRIX_HISTORY_WRITER");
    if (!writerDir.isEmpty())
        return runWriter(writerDir);
    TestNoteHistoryCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_note_history_crash.moc"
