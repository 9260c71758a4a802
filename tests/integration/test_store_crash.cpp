// Kills a writer process with SIGKILL in the middle of a burst of writes and checks that every write it
// reported as committed reads back, and that the store still opens.
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "platform/run_config.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace tavrix;

namespace {

Note noteNumber(int i)
{
    Note n;
    n.id = i;
    n.title = QStringLiteral("note %1").arg(i);
    n.content = QString(200, QLatin1Char('x'));
    n.createdAt = DateTime::nowUtc();
    return n;
}

// Child: writes forever, printing the number of each committed write.
int runWriter(const QString &baseDir)
{
    RunConfig::setDataBaseDir(baseDir);
    QList<Note> notes;
    for (int i = 1;; ++i) {
        notes.append(noteNumber(i));
        QList<qint64> removed;
        if (notes.size() > 50)
            removed << notes.takeFirst().id;
        // Mostly the rows of one change, now and then the whole list.
        if (i % 7 == 0)
            NotesCache::writeNotes(notes);
        else
            NotesCache::writeNoteChanges({notes.last()}, removed, notes);
        NotesCache::writePinnedIds({qint64(i)});
        SyncOp op;
        op.type = SyncOpType::update;
        op.localId = i;
        SyncQueue::enqueue(op);
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}

} // namespace

class TestStoreCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLosesOnlyTheWriteInFlight()
    {
        QTemporaryDir dir;
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRIX_CRASH_WRITER"), dir.path());
        child.setProcessEnvironment(env);
        child.start();
        QVERIFY(child.waitForStarted());

        int lastCommitted = 0;
        QByteArray pending;
        while (lastCommitted < 300 && child.waitForReadyRead(10000)) {
            pending += child.readAllStandardOutput();
            const int nl = pending.lastIndexOf('\n');
            if (nl < 0)
                continue;
            const QList<QByteArray> lines = pending.left(nl).split('\n');
            pending = pending.mid(nl + 1);
            lastCommitted = lines.last().toInt();
        }
        QVERIFY2(lastCommitted >= 300, "writer did not get going");
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
        const QList<Note> notes = NotesCache::readNotes();
        QVERIFY(!notes.isEmpty());
        const qint64 newest = notes.last().id;
        // Every reported write is there; at most the one in flight went further.
        QVERIFY(newest >= lastCommitted);
        QVERIFY(newest <= lastCommitted + 2);
        // Each change whole or not at all: the last 50 notes, in order.
        QCOMPARE(notes.size(), 50);
        for (qsizetype i = 0; i < notes.size(); ++i)
            QCOMPARE(notes[i].id, newest - 49 + i);
        QCOMPARE(NotesCache::readPinnedIds().size(), 1);
        QVERIFY(NotesCache::readPinnedIds().first() >= newest - 1);
        const QList<SyncOp> ops = SyncQueue::readAll();
        QVERIFY(ops.size() >= lastCommitted);
        for (int i = 0; i < lastCommitted; ++i)
            QCOMPARE(ops.at(i).localId, i + 1);
        // And the store takes writes again.
        NotesCache::writeNotes({noteNumber(1)});
        QCOMPARE(NotesCache::readNotes().size(), 1);
        StoreBootstrap::reset();
        RunConfig::setDataBaseDir(QString());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString writerDir = qEnvironmentVariable("TAVRIX_CRASH_WRITER");
    if (!writerDir.isEmpty())
        return runWriter(writerDir);
    TestStoreCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_store_crash.moc"
