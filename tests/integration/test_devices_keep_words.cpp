// Two devices of one account change one note apart: this device (a real notes controller with its own
// store) offline, the other one on the stand-in server. Every word either typed survives: in the note
// (merged) or, where both changed the same place, in a conflict copy the user is told about.
#include "notes_fixtures.h"

#include "cache/note_history.h"
#include "l10n/app_strings.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace tavrix;
using namespace tavrix::test;
using namespace std::chrono_literals;

namespace {

const QString kOffline = QStringLiteral("http://127.0.0.1:9");

QStringList lines(int count, const QString &prefix)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1 line %2").arg(prefix).arg(i);
    return out;
}

} // namespace

class TestDevicesKeepWords : public QObject
{
    Q_OBJECT

    DevServer m_server;
    DevServer::Account m_account;

    // The other device saves the note as its client does: the whole note, over REST.
    void otherDeviceSaves(qint64 id, const std::function<void(QCborMap &)> &change)
    {
        QCborMap note = serverNote(m_server, m_account, id);
        QVERIFY(!note.isEmpty());
        change(note);
        const auto reply = m_server.request("PUT", QStringLiteral("/notes/%1").arg(id), note, DevServer::auth(m_account));
        QCOMPARE(reply.status, 200);
    }

    qint64 shared(SignedInNotes &device, const QString &content)
    {
        const auto made = await(device.notes.addNote(draft(QStringLiteral("Shared"), content)));
        return made ? made->id : 0;
    }

    void goOffline(SignedInNotes &device) { device.api.setBaseUrl(kOffline); }
    void goOnline(SignedInNotes &device)
    {
        device.api.setBaseUrl(m_server.baseUrl());
        await(device.notes.refresh());
    }

private slots:
    void initTestCase()
    {
        S::setLanguage(QStringLiteral("en"));
        QVERIFY(m_server.start());
        m_account = m_server.createUser(QStringLiteral("twodevices"));
        QVERIFY(!m_account.token.isEmpty());
    }

    // An archive and a colour chosen offline go onto the text the other device typed meanwhile.
    void organisingOfflineKeepsTheOtherDevicesText()
    {
        SignedInNotes laptop(m_server, m_account);
        const qint64 id = shared(laptop, QStringLiteral("first words"));
        QVERIFY(id > 0);
        goOffline(laptop);
        await(laptop.notes.setNoteColor(id, QStringLiteral("blue")));
        await(laptop.notes.toggleArchive(id));
        QVERIFY(laptop.notes.pendingCount() > 0);
        otherDeviceSaves(id, [](QCborMap &n) {
            n.insert(QStringLiteral("content"), QStringLiteral("first words desktopword"));
        });
        goOnline(laptop);
        QCOMPARE(laptop.notes.pendingCount(), 0);
        const QCborMap server = serverNote(m_server, m_account, id);
        QCOMPARE(server.value(QStringLiteral("content")).toString(), QStringLiteral("first words desktopword"));
        QCOMPARE(server.value(QStringLiteral("isArchived")).toBool(), true);
        QCOMPARE(server.value(QStringLiteral("color")).toString(), QStringLiteral("blue"));
        QCOMPARE(laptop.notes.noteById(id)->content, QStringLiteral("first words desktopword"));
    }

    // Edits of different lines, made apart (this device offline, the other one before or after it), are
    // both kept, whichever order they reach the server in; a few seeds of random lines and words.
    void editsOfDifferentLinesAreMerged_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 7u, 42u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void editsOfDifferentLinesAreMerged()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        SignedInNotes laptop(m_server, m_account);
        const QStringList start = lines(12, QStringLiteral("n%1").arg(seed));
        const qint64 id = shared(laptop, start.join(u'\n'));
        QVERIFY(id > 0);
        goOffline(laptop);
        // This device edits some lines in two saves; the other device edits others.
        QStringList mine = start;
        QStringList theirs = start;
        QStringList words;
        for (int round = 0; round < 2; ++round) {
            const int line = 2 * int(random.bounded(6));  // even lines here
            const QString word = QStringLiteral("lap%1x%2").arg(seed).arg(round);
            mine[line] += u' ' + word;
            words << word;
            QVERIFY(await(laptop.notes.updateNote(laptop.notes.noteById(id)->copyWith({.content = mine.join(u'\n')}))));
        }
        const int other = 2 * int(random.bounded(6)) + 1;  // odd lines there
        theirs[other] += QStringLiteral(" desk%1").arg(seed);
        words << QStringLiteral("desk%1").arg(seed);
        otherDeviceSaves(id, [&](QCborMap &n) { n.insert(QStringLiteral("content"), theirs.join(u'\n')); });

        goOnline(laptop);
        QCOMPARE(laptop.notes.pendingCount(), 0);
        const QString server = serverNote(m_server, m_account, id).value(QStringLiteral("content")).toString();
        for (const QString &w : std::as_const(words)) {
            QVERIFY2(server.contains(w), qPrintable(w + QStringLiteral(" lost: ") + server));
            QVERIFY2(laptop.notes.noteById(id)->content.toString().contains(w), qPrintable(w));
        }
    }

    // Both changed the same line: the server's text stays in the note, this device's becomes a conflict
    // copy beside it (sent too), and the user is told.
    void sameLineChangedOnBothKeepsAConflictCopy()
    {
        SignedInNotes laptop(m_server, m_account);
        const qint64 id = shared(laptop, QStringLiteral("one\ntwo\nthree"));
        QVERIFY(id > 0);
        QSignalSpy notices(&laptop.notes, &NotesController::notice);
        goOffline(laptop);
        QVERIFY(await(laptop.notes.updateNote(laptop.notes.noteById(id)->copyWith({.content = QStringLiteral("one\ntwo laptop\nthree")}))));
        otherDeviceSaves(id, [](QCborMap &n) { n.insert(QStringLiteral("content"), QStringLiteral("one\ntwo desktop\nthree")); });

        goOnline(laptop);
        QCOMPARE(laptop.notes.pendingCount(), 0);
        QCOMPARE(serverNote(m_server, m_account, id).value(QStringLiteral("content")).toString(),
                 QStringLiteral("one\ntwo desktop\nthree"));
        const QString copyTitle = QStringLiteral("Shared ") + S::of().conflictCopySuffix();
        const auto listed = await(laptop.api.getNotes());
        const auto copy = std::find_if(listed.cbegin(), listed.cend(), [&](const Note &n) { return n.title == copyTitle; });
        QVERIFY2(copy != listed.cend(), "no conflict copy on the server");
        QCOMPARE(copy->content, QStringLiteral("one\ntwo laptop\nthree"));
        // Listed here too, beside the note.
        const QList<Note> shown = laptop.notes.notes();
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [&](const Note &n) { return n.title == copyTitle; }));
        QVERIFY(laptop.notes.noteById(id));
        QCOMPARE(std::count_if(listed.cbegin(), listed.cend(), [&](const Note &n) { return n.title == copyTitle; }), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).toString(), S::of().conflictCopyKept());
        // Sent again (another flush of the same change) makes no second copy.
        goOnline(laptop);
        const auto again = await(laptop.api.getNotes());
        QCOMPARE(std::count_if(again.cbegin(), again.cend(), [&](const Note &n) { return n.title == copyTitle; }), 1);
    }

    // Every text saved here or received from the server is kept in the note's history, both sides of a
    // merge too; a note deleted for good keeps its history for restoring.
    void everyTextKeptInHistory()
    {
        SignedInNotes laptop(m_server, m_account);
        DateTime clock = DateTime::nowUtc();
        laptop.notes.setClock([&] { return clock; });
        const qint64 id = shared(laptop, QStringLiteral("one\ntwo"));
        QVERIFY(id > 0);
        clock = clock.addMicroseconds(10LL * 60 * 1000000);  // past an editing burst
        QVERIFY(await(laptop.notes.updateNote(laptop.notes.noteById(id)->copyWith({.content = QStringLiteral("one\ntwo\nthree")}))));
        clock = clock.addMicroseconds(10LL * 60 * 1000000);
        otherDeviceSaves(id, [](QCborMap &n) { n.insert(QStringLiteral("content"), QStringLiteral("zero\none\ntwo\nthree")); });
        await(laptop.notes.refresh());
        clock = clock.addMicroseconds(10LL * 60 * 1000000);
        goOffline(laptop);
        QVERIFY(await(laptop.notes.updateNote(laptop.notes.noteById(id)->copyWith({.content = QStringLiteral("zero\none\ntwo\nthree\nfour")}))));
        otherDeviceSaves(id, [](QCborMap &n) { n.insert(QStringLiteral("content"), QStringLiteral("zero 0\none\ntwo\nthree")); });
        goOnline(laptop);

        NoteHistory history;
        QStringList texts;
        QList<VersionSource> sources;
        for (const NoteVersion &v : history.versions(id)) {
            texts.prepend(history.text(v.id)->content);
            sources.prepend(v.source);
        }
        for (const QString &expected : {QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo\nthree"),
                                        QStringLiteral("zero\none\ntwo\nthree"), QStringLiteral("zero\none\ntwo\nthree\nfour"),
                                        QStringLiteral("zero 0\none\ntwo\nthree"), QStringLiteral("zero 0\none\ntwo\nthree\nfour")})
            QVERIFY2(texts.contains(expected), qPrintable(expected + QStringLiteral(" not in ") + texts.join(u'|')));
        QVERIFY(sources.contains(VersionSource::localSave));
        QVERIFY(sources.contains(VersionSource::received));
        QVERIFY(sources.contains(VersionSource::mergeLocal));
        QVERIFY(sources.contains(VersionSource::mergeRemote));

        QVERIFY(await(laptop.notes.permanentlyDelete(id)));
        const auto deleted = history.notesDeletedWithHistory();
        QVERIFY(std::any_of(deleted.cbegin(), deleted.cend(), [&](const DeletedNoteHistory &d) { return d.noteId == id; }));
    }

    // A change sent online while nothing is pending is sent as it is; one whose base the server still holds
    // (nobody else changed it) is sent as it is too: no merge, no copy.
    void unchangedServerTakesTheChangeAsItIs()
    {
        SignedInNotes laptop(m_server, m_account);
        const qint64 id = shared(laptop, QStringLiteral("alpha\nbeta"));
        goOffline(laptop);
        QVERIFY(await(laptop.notes.updateNote(laptop.notes.noteById(id)->copyWith({.title = QStringLiteral("Renamed"),
                                                                                     .content = QStringLiteral("alpha\nbeta\ngamma")}))));
        goOnline(laptop);
        const QCborMap server = serverNote(m_server, m_account, id);
        QCOMPARE(server.value(QStringLiteral("title")).toString(), QStringLiteral("Renamed"));
        QCOMPARE(server.value(QStringLiteral("content")).toString(), QStringLiteral("alpha\nbeta\ngamma"));
        QVERIFY(await(laptop.notes.updateNote(laptop.notes.noteById(id)->copyWith({.content = QStringLiteral("alpha")}))));
        QCOMPARE(serverNote(m_server, m_account, id).value(QStringLiteral("content")).toString(), QStringLiteral("alpha"));
    }
};

QTEST_GUILESS_MAIN(TestDevicesKeepWords)
#include "test_devices_keep_words.moc"
