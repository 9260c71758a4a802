// Faults that would lose, duplicate or hide notes, against the stand-in server over loopback: overlapping
// flushes, a create whose answer was lost, a change to a note deleted elsewhere, an editor holding a
// temporary id, a store that refuses writes, listings that are not lists, notes found only by the server's
// search, and listings cut at their limit.
#include "notes_fixtures.h"
#include "cache/notes_cache.h"
#include "cache/store.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "ui/editor/editor_backend.h"
#include "ui/editor/editor_session.h"

#include "dev_server.h"
#include "test_support.h"

#include <QCborArray>
#include <QSqlDatabase>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

using test::ids;
using test::run;

// The server's notes of the account whose title starts with prefix.
QList<QCborMap> serverNotes(test::DevServer &server, const test::DevServer::Account &account, const QString &prefix)
{
    QList<QCborMap> out;
    const auto reply = server.request("GET", QStringLiteral("/notes?limit=1000"), {}, test::DevServer::auth(account));
    for (const QCborValue &v : reply.json.toArray())
        if (v.toMap().value(QStringLiteral("title")).toString().startsWith(prefix))
            out << v.toMap();
    return out;
}

qint64 createOnServer(test::DevServer &server, const test::DevServer::Account &account, const QString &title)
{
    const auto reply = server.request("POST", QStringLiteral("/notes"), test::draft(title).toJson(),
                                      test::DevServer::auth(account));
    return reply.json.toMap().value(QStringLiteral("id")).toInteger();
}

// A rule for the next `count` creates (-1: until cleared) that drops their key on the way, as a proxy would.
QCborMap keyStripped(int count)
{
    QCborMap rule;
    rule.insert(QStringLiteral("method"), QStringLiteral("POST"));
    rule.insert(QStringLiteral("path"), QStringLiteral("/notes"));
    rule.insert(QStringLiteral("status"), 0);
    rule.insert(QStringLiteral("count"), count);
    rule.insert(QStringLiteral("stripHeaders"), QCborArray{QStringLiteral("Idempotency-Key")});
    return rule;
}

// Every connection of this process to the store file refuses writes (as a full or read-only disk would).
void setStoreWritable(bool writable)
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(QLatin1String("tavrix-store-")))
            continue;
        QSqlQuery q(QSqlDatabase::database(name, false));
        QVERIFY(q.exec(writable ? QStringLiteral("PRAGMA query_only = OFF") : QStringLiteral("PRAGMA query_only = ON")));
    }
}

} // namespace

class TestNotesIntegrity : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_alice;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_alice = m_server.createUser(QStringLiteral("alice"));
        QVERIFY(!m_alice.token.isEmpty());
    }

    void init()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        m_server.resume();
        m_server.clearFaults();
        SyncQueue::clear();
        NotesCache::clear();
    }

    // Refreshes started together (at start, by the engine, by F5) must not each send the queued creates:
    // with the key dropped on the way only one flush at a time keeps them single.
    void overlappingRefreshesSendEachCreateOnce_data()
    {
        QTest::addColumn<bool>("keyDropped");
        QTest::newRow("server honours the key") << false;
        QTest::newRow("key dropped on the way") << true;
    }

    void overlappingRefreshesSendEachCreateOnce()
    {
        QFETCH(bool, keyDropped);
        test::SignedInNotes d(m_server, m_alice);
        const QString prefix = keyDropped ? QStringLiteral("Overlap B ") : QStringLiteral("Overlap A ");
        m_server.stop();
        for (int i = 0; i < 30; ++i)
            QVERIFY(run(d.notes.addNote(test::draft(prefix + QString::number(i)))));
        QCOMPARE(d.notes.pendingCount(), 30);
        QVERIFY(m_server.start());
        if (keyDropped)
            QVERIFY(m_server.injectFault(keyStripped(-1)));

        d.notes.requestRefresh();
        d.notes.requestRefresh();
        d.notes.requestRefresh();
        run(d.notes.syncNow());
        QTRY_VERIFY_WITH_TIMEOUT(!d.notes.isLoading(), 20000);
        QCOMPARE(d.notes.pendingCount(), 0);
        QCOMPARE(serverNotes(m_server, m_alice, prefix).size(), 30);
        for (const Note &n : d.notes.allNotes())
            QVERIFY(n.id > 0);
    }

    // A create carried out by a server that was frozen while the client gave up on it is not made twice:
    // the key the client sends lets the server answer the first note, and where the server ignores the key
    // (a proxy drops it) the client finds the note in the listing before sending again.
    void createWhoseAnswerWasLostIsNotMadeTwice_data()
    {
        QTest::addColumn<bool>("keyDropped");
        QTest::newRow("server honours the key") << false;
        QTest::newRow("key dropped on the way") << true;
    }

    void createWhoseAnswerWasLostIsNotMadeTwice()
    {
        QFETCH(bool, keyDropped);
        const QString title = keyDropped ? QStringLiteral("Frozen B") : QStringLiteral("Frozen A");
        test::SignedInNotes d(m_server, m_alice);
        m_server.stop();
        const auto local = run(d.notes.addNote(test::draft(title)));
        QVERIFY(local && local->id < 0);
        QVERIFY(m_server.start());
        if (keyDropped)
            QVERIFY(m_server.injectFault(keyStripped(-1)));

        ApiTimeouts quick = d.api.timeouts();
        quick.receive = 400ms;
        d.api.setTimeouts(quick);
        m_server.pause();
        run(d.notes.syncNow());  // times out while the server is frozen
        QCOMPARE(d.notes.pendingCount(), 1);
        m_server.resume();
        // The frozen server carries the create out once it runs again.
        QTRY_COMPARE_WITH_TIMEOUT(serverNotes(m_server, m_alice, title).size(), 1, 10000);

        d.api.setTimeouts({});
        run(d.notes.syncNow());
        QCOMPARE(d.notes.pendingCount(), 0);
        const QList<QCborMap> onServer = serverNotes(m_server, m_alice, title);
        QCOMPARE(onServer.size(), 1);
        QCOMPARE(d.notes.noteById(local->id)->id, onServer.first().value(QStringLiteral("id")).toInteger());
        QVERIFY(NotesCache::readUncertainCreates().isEmpty());
        m_server.clearFaults();
    }

    // A note added online whose answer comes after the receive time-out was made by the server all the
    // same: the queued create finds it (by its key, or where the key is dropped by the listing) instead of
    // making a second one.
    void createWhoseFirstSendTimedOutIsMadeOnce_data()
    {
        QTest::addColumn<bool>("keyDropped");
        QTest::newRow("server honours the key") << false;
        QTest::newRow("key dropped on the way") << true;
    }

    void createWhoseFirstSendTimedOutIsMadeOnce()
    {
        QFETCH(bool, keyDropped);
        const QString title = keyDropped ? QStringLiteral("Late answer B") : QStringLiteral("Late answer A");
        test::SignedInNotes d(m_server, m_alice);
        QCborMap late = keyStripped(1);
        late.insert(QStringLiteral("delayMs"), 1500);
        if (!keyDropped)
            late.remove(QStringLiteral("stripHeaders"));
        QVERIFY(m_server.injectFault(late));
        if (keyDropped)
            QVERIFY(m_server.injectFault(keyStripped(-1)));

        ApiTimeouts quick = d.api.timeouts();
        quick.receive = 400ms;
        d.api.setTimeouts(quick);
        const auto local = run(d.notes.addNote(test::draft(title)));
        QVERIFY(local && local->id < 0);
        QCOMPARE(d.notes.pendingCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(serverNotes(m_server, m_alice, title).size(), 1, 5000);  // made all the same

        d.api.setTimeouts({});
        run(d.notes.syncNow());
        QCOMPARE(d.notes.lastError(), std::nullopt);
        QCOMPARE(d.notes.pendingCount(), 0);
        const QList<QCborMap> onServer = serverNotes(m_server, m_alice, title);
        QCOMPARE(onServer.size(), 1);
        const qint64 serverId = onServer.first().value(QStringLiteral("id")).toInteger();
        QCOMPARE(d.notes.noteById(local->id)->id, serverId);
        QCOMPARE(ids(d.notes.allNotes()).count(serverId), 1);
        m_server.clearFaults();
    }

    // The same key goes with every send of one create, the first one included: a note whose first send's
    // answer was lost and which was edited before the next send (so no listing can tell it is the same
    // note) is still made once, and holds the edit.
    void createEditedAfterALostAnswerIsMadeOnce()
    {
        test::SignedInNotes d(m_server, m_alice);
        QCborMap late = keyStripped(1);
        late.remove(QStringLiteral("stripHeaders"));
        late.insert(QStringLiteral("delayMs"), 1500);
        QVERIFY(m_server.injectFault(late));
        ApiTimeouts quick = d.api.timeouts();
        quick.receive = 400ms;
        d.api.setTimeouts(quick);
        const auto local = run(d.notes.addNote(test::draft(QStringLiteral("Keyed first"))));
        QVERIFY(local && local->id < 0);
        d.api.setTimeouts({});
        QVERIFY(run(d.notes.updateNote(local->copyWith({.title = QStringLiteral("Keyed edited")}))));
        QCOMPARE(d.notes.pendingCount(), 1);

        run(d.notes.syncNow());  // the create finds the first note; the edit follows as an update
        run(d.notes.syncNow());
        QCOMPARE(d.notes.lastError(), std::nullopt);
        QCOMPARE(d.notes.pendingCount(), 0);
        const QList<QCborMap> onServer = serverNotes(m_server, m_alice, QStringLiteral("Keyed "));
        QCOMPARE(onServer.size(), 1);
        QCOMPARE(onServer.first().value(QStringLiteral("title")).toString(), QStringLiteral("Keyed edited"));
        QCOMPARE(d.notes.noteById(local->id)->id, onServer.first().value(QStringLiteral("id")).toInteger());
    }

    // A change to a note that another device deleted for good becomes a new note with that change (and the
    // note's pin here), with a notice; it does not wait in the queue. A note trashed here is let go.
    void changeOfANoteDeletedElsewhereIsKept_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("edits queued offline") << QStringLiteral("queued") << true;
        QTest::newRow("edit sent online") << QStringLiteral("online") << true;
        QTest::newRow("new note queued") << QStringLiteral("create dropped") << true;
        QTest::newRow("two edits sent together") << QStringLiteral("together") << true;
        QTest::newRow("moved to trash here") << QStringLiteral("trashed") << false;
    }

    void changeOfANoteDeletedElsewhereIsKept()
    {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        const QString title = QStringLiteral("Gone elsewhere ") + how;
        test::SignedInNotes d(m_server, m_alice);
        const auto online = run(d.notes.addNote(test::draft(title, QStringLiteral("before"))));
        QVERIFY(online && online->id > 0);
        const qint64 gone = online->id;
        d.notes.togglePin(gone);
        QSignalSpy notices(&d.notes, &NotesController::notice);
        const auto deleteElsewhere = [&] {
            QCOMPARE(m_server.request("DELETE", QStringLiteral("/notes/%1").arg(gone), {},
                                      test::DevServer::auth(m_alice)).status, 204);
        };

        if (how == QLatin1String("queued") || how == QLatin1String("trashed")) {
            m_server.stop();
            if (how == QLatin1String("trashed")) {
                run(d.notes.moveToTrash(gone));
            } else {
                QVERIFY(run(d.notes.updateNote(online->copyWith({.content = QStringLiteral("first offline")}))));
                QVERIFY(run(d.notes.updateNote(online->copyWith({.content = QStringLiteral("kept text")}))));
            }
            QVERIFY(d.notes.pendingCount() > 0);
            QVERIFY(m_server.start());
            deleteElsewhere();
            run(d.notes.syncNow());
        } else if (how == QLatin1String("together")) {
            // The second meets the gone note while the first makes the new one: it changes that one.
            deleteElsewhere();
            auto first = d.notes.updateNote(online->copyWith({.content = QStringLiteral("first together")}));
            auto second = d.notes.updateNote(online->copyWith({.content = QStringLiteral("kept text")}));
            QVERIFY(run(std::move(first)));
            const auto answer = run(std::move(second));
            QVERIFY(answer && answer->id > 0 && answer->id != gone);
            QCOMPARE(answer->content, QStringLiteral("kept text"));
        } else {
            deleteElsewhere();
            if (how == QLatin1String("create dropped"))
                QVERIFY(m_server.injectFault("POST", QStringLiteral("/notes"), 0, 2, 0, true));
            const auto answer = run(d.notes.updateNote(online->copyWith({.content = QStringLiteral("kept text")})));
            QVERIFY(answer);
            QCOMPARE(answer->content, QStringLiteral("kept text"));
            QCOMPARE(answer->id < 0, how == QLatin1String("create dropped"));
            QCOMPARE(d.notes.pendingCount(), how == QLatin1String("create dropped") ? 1 : 0);
            run(d.notes.syncNow());
        }

        QCOMPARE(d.notes.lastError(), std::nullopt);
        QCOMPARE(d.notes.pendingCount(), 0);
        QVERIFY(SyncQueue::readAll().isEmpty());
        QVERIFY(!ids(d.notes.allNotes()).contains(gone));
        QVERIFY(!ids(NotesCache::readNotes()).contains(gone));
        const QList<QCborMap> onServer = serverNotes(m_server, m_alice, title);
        if (!kept) {
            QVERIFY(onServer.isEmpty());
            QVERIFY(!d.notes.noteById(gone));
            QCOMPARE(notices.size(), 0);
            return;
        }
        QCOMPARE(onServer.size(), 1);
        QCOMPARE(onServer.first().value(QStringLiteral("content")).toString(), QStringLiteral("kept text"));
        const qint64 made = onServer.first().value(QStringLiteral("id")).toInteger();
        QVERIFY(made != gone);
        QCOMPARE(d.notes.noteById(gone)->id, made);  // an editor holding the old id reaches the new note
        QCOMPARE(d.notes.allNotes().first().id, made);
        QVERIFY(d.notes.isPinned(made));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), S::of().noteKeptAsNewNote());
    }

    // An editor opened on a note written offline keeps its temporary id; after the note reaches the server,
    // what it types still reaches the server's note, and the cache.
    void editorFollowsANoteThatReachedTheServer()
    {
        test::SignedInNotes d(m_server, m_alice);
        m_server.stop();
        EditorSession editor;
        editor.open(std::make_shared<ControllerBackend>(&d.notes, &d.api), std::nullopt);
        editor.setTitle(QStringLiteral("Moved id"));
        editor.setContent(QStringLiteral("first text"));
        run(editor.saveNote(true));
        const qint64 temporary = editor.note()->id;
        QVERIFY(temporary < 0);

        QVERIFY(m_server.start());
        run(d.notes.syncNow());
        QCOMPARE(d.notes.pendingCount(), 0);
        const qint64 serverId = d.notes.noteById(temporary)->id;
        QVERIFY(serverId > 0);
        QCOMPARE(editor.note()->id, serverId);

        editor.setContent(QStringLiteral("typed after the move"));
        run(editor.saveNote(true));
        QCOMPARE(test::serverNote(m_server, m_alice, serverId).value(QStringLiteral("content")).toString(),
                 QStringLiteral("typed after the move"));
        QCOMPARE(NotesCache::readNotes().first().content, QStringLiteral("typed after the move"));
        QCOMPARE(serverNotes(m_server, m_alice, QStringLiteral("Moved id")).size(), 1);

        // A caller that still has the old note gets the same: the change reaches the server's note.
        Note stale = d.notes.noteById(serverId)->copyWith({.content = QStringLiteral("from a stale holder")});
        stale.id = temporary;
        const auto stored = run(d.notes.updateNote(stale));
        QVERIFY(stored && stored->id == serverId);
        QCOMPARE(test::serverNote(m_server, m_alice, serverId).value(QStringLiteral("content")).toString(),
                 QStringLiteral("from a stale holder"));
    }

    // A temporary id that nothing keeps (no queued create, never moved) is not saved anywhere: say so.
    void saveThatKeepsNothingIsNotASuccess()
    {
        test::SignedInNotes d(m_server, m_alice);
        Note orphan = test::draft(QStringLiteral("Orphan"));
        orphan.id = -42;
        QVERIFY(!run(d.notes.updateNote(orphan)));
        QVERIFY(d.notes.lastError());
        QCOMPARE(SyncQueue::count(), 0);
    }

    // A change is either queued durably or reported as not saved: never shown and cached without its queue
    // entry.
    void storeRefusingWritesIsReported()
    {
        test::SignedInNotes d(m_server, m_alice);
        const auto online = run(d.notes.addNote(test::draft(QStringLiteral("Kept online"))));
        QVERIFY(online);
        m_server.stop();
        const QList<qint64> before = ids(d.notes.allNotes());

        setStoreWritable(false);
        const auto local = run(d.notes.addNote(test::draft(QStringLiteral("Refused"))));
        const auto edited = run(d.notes.updateNote(online->copyWith({.content = QStringLiteral("refused edit")})));
        run(d.notes.moveToTrash(online->id));
        const std::optional<QString> error = d.notes.lastError();
        setStoreWritable(true);

        QVERIFY(!local);
        QVERIFY(!edited);
        QVERIFY(error && !error->isEmpty());
        QCOMPARE(ids(d.notes.allNotes()), before);
        QVERIFY(!d.notes.trashedIds().contains(online->id));
        QCOMPARE(SyncQueue::count(), 0);
        QCOMPARE(d.notes.noteById(online->id)->content, online->content);

        // With the store writable again the same change is queued.
        QVERIFY(run(d.notes.addNote(test::draft(QStringLiteral("Accepted")))));
        QCOMPARE(SyncQueue::count(), 1);
        QCOMPARE(NotesCache::readNotes().first().title, QStringLiteral("Accepted"));
    }

    // A refresh writes only what its listing changed: the cache then holds the notes as they are held, after
    // notes were edited, deleted and created elsewhere, a note was created offline here, and after a
    // refresh the store refused (the next one writes the whole list again).
    void refreshStoresWhatIsHeld()
    {
        const test::DevServer::Account carol = m_server.createUser(QStringLiteral("carol-listing"));
        QList<qint64> created;
        for (int i = 0; i < ApiService::kNotesListLimit + 5; ++i)
            created << createOnServer(m_server, carol, QStringLiteral("Listed %1").arg(i));
        test::SignedInNotes d(m_server, carol);
        run(d.notes.refresh());
        QCOMPARE(d.notes.allNotes().size(), ApiService::kNotesListLimit);
        const auto editElsewhere = [&](qint64 id, const QString &content) {
            QCborMap note = test::serverNote(m_server, carol, id);
            QVERIFY(!note.isEmpty());
            note.insert(QStringLiteral("content"), content);
            QCOMPARE(m_server.request("PUT", QStringLiteral("/notes/%1").arg(id), note, test::DevServer::auth(carol)).status,
                     200);
        };
        editElsewhere(created[created.size() - 3], QStringLiteral("edited elsewhere"));
        QCOMPARE(m_server.request("DELETE", QStringLiteral("/notes/%1").arg(created[created.size() - 10]), {},
                                  test::DevServer::auth(carol)).status, 204);
        const qint64 newer = createOnServer(m_server, carol, QStringLiteral("Listed newer"));
        m_server.stop();
        const auto offline = run(d.notes.addNote(test::draft(QStringLiteral("Made offline"))));
        QVERIFY(offline && offline->id < 0);
        QVERIFY(m_server.start());
        run(d.notes.refresh());
        QVERIFY(!d.notes.lastError());
        QVERIFY(d.notes.noteById(newer));
        QCOMPARE(d.notes.noteById(created[created.size() - 3])->content, QStringLiteral("edited elsewhere"));
        QCOMPARE(NotesCache::readNotes(), d.notes.allNotes());

        // A listing the store refuses, then one it takes: what the first changed is stored too.
        editElsewhere(created[created.size() - 4], QStringLiteral("refused at first"));
        setStoreWritable(false);
        run(d.notes.refresh());
        setStoreWritable(true);
        QVERIFY(d.notes.lastError());
        editElsewhere(created[created.size() - 5], QStringLiteral("taken"));
        run(d.notes.refresh());
        QCOMPARE(d.notes.noteById(created[created.size() - 4])->content, QStringLiteral("refused at first"));
        QCOMPARE(NotesCache::readNotes(), d.notes.allNotes());
    }

    // The cached notes come in two steps at start: the first screen's at once, the rest from a worker
    // thread. A change made before the rest arrived (a pin or an edit of a note, a new note, a look-up of a
    // note not read yet) waits for it: every note is held in the cache's order and the cache holds them all.
    void changeWhileHydratingKeepsEveryNote_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("pin a note not read yet") << 0;
        QTest::newRow("edit a shown note") << 1;
        QTest::newRow("a new note") << 2;
        QTest::newRow("look up a note not read yet") << 3;
    }
    void changeWhileHydratingKeepsEveryNote()
    {
        QFETCH(int, kind);
        QList<Note> cached;
        for (int i = 0; i < 5000; ++i) {
            Note n = test::draft(QStringLiteral("Cached %1").arg(i), QStringLiteral("Some words of note %1. ").arg(i).repeated(20));
            n.id = 5000 - i;
            cached << n;
        }
        NotesCache::writeNotes(cached);
        NotesController notes(nullptr, nullptr);
        bool done = false;
        auto hydrating = [](NotesController &c, bool &done) -> QCoro::Task<> {
            co_await c.hydrateFromCache();
            done = true;
        }(notes, done);
        QVERIFY(notes.isHydrating());
        QVERIFY(notes.allNotes().size() < cached.size());
        QCOMPARE(ids(notes.allNotes()), ids(cached.mid(0, notes.allNotes().size())));

        const qint64 unread = cached[4000].id;
        QList<Note> expected = cached;
        if (kind == 0) {
            notes.togglePin(unread);
            QVERIFY(notes.isPinned(unread));
            QVERIFY(NotesCache::readPinnedIds().contains(unread));
        } else if (kind == 1) {
            const auto kept = notes.keepLocally(cached[10].copyWith({.content = QStringLiteral("edited")}));
            QVERIFY(kept);
            expected[10] = *kept;
        } else if (kind == 2) {
            const auto kept = notes.keepLocally(test::draft(QStringLiteral("New while loading")));
            QVERIFY(kept);
            expected.prepend(*kept);
        } else {
            const auto found = notes.noteById(unread);
            QVERIFY(found);
            QCOMPARE(*found, cached[4000]);
        }
        QVERIFY(!notes.isHydrating());
        QCOMPARE(notes.allNotes(), expected);
        QCOMPARE(NotesCache::readNotes(), expected);
        QTRY_VERIFY(done);
        QCOMPARE(notes.allNotes(), expected);  // the worker's late call adds nothing twice
        SyncQueue::clear();
    }

    // A cache of more rows than one decoding step takes (its rows are decoded on several threads, some
    // steps at a time) comes back whole and in order, every content exactly, long ones deflated.
    void cacheReadInStepsKeepsOrderAndTexts()
    {
        QList<Note> cached;
        for (int i = 0; i < 2600; ++i) {
            QString text = QStringLiteral("Note %1: ").arg(i) + QStringLiteral("word%1 日本 😀 ").arg(i % 97).repeated(1 + i % 600);
            Note n = test::draft(QStringLiteral("Cached %1").arg(i), text);
            n.id = 3000 - i;
            cached << n;
        }
        NotesCache::writeNotes(cached);
        NotesController notes(nullptr, nullptr);
        run(notes.hydrateFromCache());
        QCOMPARE(ids(notes.allNotes()), ids(cached));
        for (qsizetype i = 0; i < cached.size(); ++i)
            QVERIFY2(notes.allNotes().at(i).content.toString() == cached.at(i).content.toString(), qPrintable(QString::number(i)));
        QCOMPARE(notes.allNotes().at(2599).content.form(), NoteContent::Form::Utf8Deflated);
        NotesCache::clear();
    }

    // A refresh started while the rest of the cache is read (the start online) merges its listing into every
    // cached note: the held notes older than a full listing stay, in memory and in the cache.
    void refreshWhileHydratingKeepsOlderNotes()
    {
        const test::DevServer::Account dave = m_server.createUser(QStringLiteral("dave-start"));
        const QString words = QStringLiteral("Words of an older note. ").repeated(120);
        for (int i = 0; i < 800; ++i) {
            const auto reply = m_server.request("POST", QStringLiteral("/notes"),
                                                test::draft(QStringLiteral("Note %1").arg(i), words).toJson(),
                                                test::DevServer::auth(dave));
            QCOMPARE(reply.status, 201);
        }
        // This device had cached all 800; a listing gives the newest 200.
        QList<Note> cached;
        for (const QCborValue &v : m_server.request("GET", QStringLiteral("/notes?limit=1000"), {}, test::DevServer::auth(dave))
                                      .json.toArray())
            cached << Note::fromJson(v.toMap());
        QCOMPARE(cached.size(), 800);
        test::SignedInNotes d(m_server, dave);
        NotesCache::writeNotes(cached);
        bool hydrated = false;
        auto hydrating = [](NotesController &c, bool &done) -> QCoro::Task<> {
            co_await c.hydrateFromCache();
            done = true;
        }(d.notes, hydrated);
        QVERIFY(d.notes.isHydrating());
        run(d.notes.refresh());
        QVERIFY(hydrated);
        QVERIFY(!d.notes.lastError());
        QCOMPARE(ids(d.notes.allNotes()), ids(cached));
        QCOMPARE(NotesCache::readNotes(), d.notes.allNotes());
    }

    // A cache whose rest cannot be read (a row past the first screen's is not a note) is not held in part:
    // no notes, as when the whole cache cannot be read, and the next listing writes the whole list.
    void cacheWhoseRestCannotBeReadIsNotHeldInPart()
    {
        QList<Store::NoteRow> rows;
        for (int i = 0; i < 2000; ++i)
            rows.append({qint64(2000 - i), QCborValue(test::draft(QStringLiteral("Row %1").arg(i)).copyWith({.id = 2000 - i}).toJson()).toCbor()});
        QCborMap notANote;
        notANote.insert(QStringLiteral("id"), QStringLiteral("not a number"));
        rows.insert(1500, {qint64(99999), QCborValue(notANote).toCbor()});
        Store::instance().writeNoteRows(rows);
        NotesController notes(nullptr, nullptr);
        run(notes.hydrateFromCache());
        QVERIFY(notes.allNotes().isEmpty());
        NotesCache::clear();
    }

    // A 200 answer that is not a list (a captive portal's page, {}, null) is a bad response: the cached
    // notes stay.
    void listingThatIsNotAListKeepsTheCache_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("portal page") << QStringLiteral("<html><body>Sign in to the hotel network</body></html>")
                                     << QStringLiteral("text/html");
        QTest::newRow("empty object") << QStringLiteral("{}") << QStringLiteral("application/json");
        QTest::newRow("null") << QStringLiteral("null") << QStringLiteral("application/json");
        QTest::newRow("empty body") << QString() << QStringLiteral("application/json");
    }

    void listingThatIsNotAListKeepsTheCache()
    {
        QFETCH(QString, body);
        QFETCH(QString, contentType);
        test::SignedInNotes d(m_server, m_alice);
        QVERIFY(run(d.notes.addNote(test::draft(QStringLiteral("Cached before the portal")))));
        run(d.notes.refresh());
        const QList<qint64> before = ids(d.notes.allNotes());
        QVERIFY(!before.isEmpty());

        QCborMap rule;
        rule.insert(QStringLiteral("method"), QStringLiteral("GET"));
        rule.insert(QStringLiteral("path"), QStringLiteral("/notes*"));
        rule.insert(QStringLiteral("status"), 200);
        rule.insert(QStringLiteral("rawBody"), body);
        rule.insert(QStringLiteral("contentType"), contentType);
        QVERIFY(m_server.injectFault(rule));
        run(d.notes.refresh());
        QVERIFY(d.notes.lastError());
        QCOMPARE(ids(d.notes.allNotes()), before);
        QCOMPARE(ids(NotesCache::readNotes()), before);
    }

    // Listings ask for at most 200 notes. A listing of 200 leaves older notes out: the cached ones stay,
    // and a note found only by the server's search opens with its text.
    void notesBeyondTheListingLimitStay()
    {
        const test::DevServer::Account bob = m_server.createUser(QStringLiteral("bob-many"));
        QList<qint64> created;
        for (int i = 0; i < ApiService::kNotesListLimit + 5; ++i)
            created << createOnServer(m_server, bob, QStringLiteral("Many %1").arg(i));
        QVERIFY(created.last() > 0);

        test::SignedInNotes d(m_server, bob);
        // This device had cached every note (an earlier, smaller account state).
        QList<Note> all;
        const auto reply = m_server.request("GET", QStringLiteral("/notes?limit=1000"), {}, test::DevServer::auth(bob));
        for (const QCborValue &v : reply.json.toArray())
            all << Note::fromJson(v.toMap());
        QCOMPARE(all.size(), created.size());
        // The oldest with a reminder set on another device, which this device has not scheduled yet.
        all.last().dueDate = DateTime::nowUtc().addMicroseconds(3600LL * 1000000);
        all.last().isReminderSet = true;
        NotesCache::writeNotes(all);
        run(d.notes.hydrateFromCache());

        run(d.notes.refresh());
        QCOMPARE(d.notes.allNotes().size(), created.size());
        // The first listing of a run follows the reminders of the held notes it left out too.
        QTRY_VERIFY(d.reminders.scheduled().contains(created.first()));
        QCOMPARE(NotesCache::readNotes().size(), created.size());

        // A note deleted elsewhere among the listed ones goes; the older ones kept stay.
        QCOMPARE(m_server.request("DELETE", QStringLiteral("/notes/%1").arg(created.last()), {},
                                  test::DevServer::auth(bob)).status, 204);
        run(d.notes.refresh());
        QCOMPARE(d.notes.allNotes().size(), created.size() - 1);
        QVERIFY(d.notes.noteById(created.first()));

        // The oldest note is outside a fresh device's listing; the server's search finds it and the editor
        // opens it with its text instead of as a new note.
        {
            test::SignedInNotes fresh(m_server, bob);
            NotesCache::clear();
            run(fresh.notes.refresh());
            const qint64 oldest = created.first();
            QVERIFY(!ids(fresh.notes.allNotes()).contains(oldest));
            fresh.notes.setQuery(QStringLiteral("Many 0"));
            run(fresh.notes.refresh());
            QVERIFY(ids(fresh.notes.searchResults()).contains(oldest));
            EditorSession editor;
            editor.open(std::make_shared<ControllerBackend>(&fresh.notes, &fresh.api), oldest);
            QVERIFY(editor.note());
            QCOMPARE(editor.title(), QStringLiteral("Many 0"));
            editor.setContent(QStringLiteral("edited from search"));
            run(editor.saveNote(true));
            const auto listing = m_server.request("GET", QStringLiteral("/notes?limit=1000"), {}, test::DevServer::auth(bob));
            int copies = 0;
            for (const QCborValue &v : listing.json.toArray()) {
                if (v.toMap().value(QStringLiteral("title")).toString() != QLatin1String("Many 0"))
                    continue;
                ++copies;
                QCOMPARE(v.toMap().value(QStringLiteral("content")).toString(), QStringLiteral("edited from search"));
            }
            QCOMPARE(copies, 1);
        }

        // A short listing is the whole list: notes gone from the server go here too.
        NotesCache::writeNotes(all);
        run(d.notes.hydrateFromCache());
        for (int i = 1; i <= 10; ++i)
            m_server.request("DELETE", QStringLiteral("/notes/%1").arg(created[i]), {}, test::DevServer::auth(bob));
        run(d.notes.refresh());
        QCOMPARE(d.notes.allNotes().size(), created.size() - 11);
        QVERIFY(!d.notes.noteById(created[1]));
        QVERIFY(d.notes.noteById(created.first()));
    }
};

QTEST_GUILESS_MAIN(TestNotesIntegrity)
#include "test_notes_integrity.moc"
