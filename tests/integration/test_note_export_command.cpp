// The real program's --export-notes: the profile's cached notes as files, without a window or a display.
#include "cache/note_import.h"
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;
using namespace Qt::StringLiterals;

namespace {

// Runs the real client to its end and returns its exit code, or -1 if it failed to start or was
// still running after 60 s. The output is standard output followed by standard error; on -1 it
// keeps what it held before.
int runClient(const QString &dataDir, const QStringList &arguments, QByteArray *output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child is a separate process, so RunConfig settings made here don't reach it; the
    // environment carries the data directory over.
    env.insert(u"TAVRIX_DATA_DIR"_s, dataDir);
    env.remove(u"QT_QPA_PLATFORM"_s);  // no display is needed
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRIX_CLIENT_PATH), arguments);
    test::endWithTest(p);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

} // namespace

class TestNoteExportCommand : public QObject
{
    Q_OBJECT

private slots:
    void exportsTheCachedNotes()
    {
        QTemporaryDir data;
        const Note a{.id = 1, .title = u"CON"_s, .content = u"first"_s,
                     .createdAt = *DateTime::fromFields(2024, 1, 1, 9, 0, 0, 0, true), .color = u"#112233"_s};
        // The content starts with a line that looks like a Markdown heading; it must come back as
        // content, not be taken for the title.
        const Note b{.id = 2, .title = u"Über"_s, .content = u"# kept\nsecond"_s,
                     .createdAt = *DateTime::fromFields(2024, 1, 2, 9, 0, 0, 0, true), .isArchived = true};
        {
            // The base directory is set before the store is touched, and put back once both notes
            // are written, before the client runs.
            RunConfig::setDataBaseDir(data.path());
            StoreBootstrap::reset();
            NotesCache::writeNotes({a, b});
            StoreBootstrap::reset();
            RunConfig::setDataBaseDir(QString());
        }
        QTemporaryDir markdown;
        QByteArray output;
        QCOMPARE(runClient(data.path(), {u"--export-notes"_s, markdown.path()}, &output), 0);
        QVERIFY2(output.contains("Exported 2 notes (2 files)."), output.constData());
        const ImportReport back = NoteImport::readFolder(markdown.path());
        QCOMPARE(back.notes.size(), 2);
        // Imported notes have id 0, so the originals are compared with their ids cleared.
        QCOMPARE(back.notes.at(0).note, a.copyWith({.id = 0}));
        QCOMPARE(back.notes.at(1).note, b.copyWith({.id = 0}));

        QTemporaryDir pdf;
        QCOMPARE(runClient(data.path(), {u"--export-notes"_s, pdf.path(), u"--export-format"_s, u"pdf"_s}, &output), 0);
        QStringList files = QDir(pdf.path()).entryList(QDir::Files);
        std::sort(files.begin(), files.end());
        // CON is a reserved device name on Windows, so its file gets an underscore, while the
        // non-ASCII title stays as it is.
        QCOMPARE(files, (QStringList{u"CON_.pdf"_s, u"Über.pdf"_s}));

        // An unknown format ends with exit code 2. Each finished run replaces the output, so the
        // message checked next comes from this run.
        QCOMPARE(runClient(data.path(), {u"--export-notes"_s, pdf.path(), u"--export-format"_s, u"doc"_s}, &output), 2);
        QVERIFY2(output.contains("Unknown export format"), output.constData());
    }
};

QTEST_GUILESS_MAIN(TestNoteExportCommand)
#include "test_note_export_command.moc"
