// The notes controller against the stand-in server over loopback: offline creation and editing, the
// queue's flush and back-off, overlapping refreshes, the views, categories and the assistant's sorting.
#include "notes_fixtures.h"
#include "cache/notes_cache.h"
#include "cache/sync_queue.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

using test::await;
using test::draft;
using test::ids;
using test::serverNote;

// One signed-in device with clocks of its own (the wall clock and the monotonic one move together). The
// store is per process, so devices created in one test share it.
struct Device : test::SignedInNotes
{
    // Starts at the real time and then moves through advanceSeconds() alone, so a back-off runs
    // out when a test says so, not because the test was slow.
    DateTime clock = DateTime::nowUtc();
    // Has no relation to the wall clock's value. What matters is the difference between two
    // readings, which advanceSeconds() keeps equal to the wall clock's.
    std::chrono::milliseconds monotonic{1'000'000};

    Device(test::DevServer &server, const test::DevServer::Account &account) : SignedInNotes(server, account)
    {
        // Both lambdas capture this and read the field at each call, so a later advanceSeconds()
        // takes effect without setting the clocks again. A Device must therefore stay where it was
        // constructed: a copy's controller would read the old object.
        notes.setClock([this] { return clock; });
        notes.setMonotonicClock([this] { return monotonic; });
        // Shortens the pause between typing and the server search to 20 ms; the other timings keep
        // their defaults.
        notes.setTiming({.searchDelay = 20ms});
    }
    // Moves both clocks by the same amount and triggers nothing. A due retry goes out at the next
    // refresh() or syncNow().
    void advanceSeconds(int s)
    {
        // The cast comes before the multiplication because the product is in microseconds: as a
        // 32-bit int it would overflow from 2148 s on.
        clock = clock.addMicroseconds(qint64(s) * 1000000);
        monotonic += std::chrono::seconds(s);
    }
};

} // namespace

// The tests share one server and one account, so a refresh may list notes that an earlier test
// left there. Assertions on server data therefore go by note id, by first place in the list or by
// the difference from an earlier size, not by an absolute number of notes.
class TestNotesController : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_alice;

private slots:
    // Runs once before the first test. If a check fails here, Qt Test skips the tests, which all
    // use this account or server.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_alice = m_server.createUser(QStringLiteral("alice"));
        QVERIFY(!m_alice.token.isEmpty());
    }

    // Runs before each test and each data row. A failed check returns from its test at once,
    // possibly with the server stopped, so the server is started again if needed. Faults that were
    // armed but not used up are dropped too; assistantSortMatchesNamesAndFallsBack() leaves one
    // behind even when it passes.
    void init()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        m_server.clearFaults();
    }

    void backoffTable_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("seconds");
        // The delay is 5 s doubled for each failure after the first, capped at 300 s: six failures
        // give 5 * 32 = 160, seven would give 320 and so give 300. No failure means no wait. The
        // row for 40 checks that the doubling doesn't overflow before the cap applies.
        const int table[][2] = {{0, 0}, {1, 5}, {2, 10}, {3, 20}, {4, 40}, {5, 80}, {6, 160}, {7, 300}, {8, 300}, {40, 300}};
        for (const auto &row : table)
            QTest::addRow("%d", row[0]) << row[0] << row[1];
    }

    void backoffTable()
    {
        QFETCH(int, attempts);
        QFETCH(int, seconds);
        // count() drops the unit, so this also pins the return type to whole seconds. The function
        // is static and needs no device.
        QCOMPARE(NotesController::backoffDelay(attempts).count(), seconds);
    }

    // Follows one note from an offline create through the flush that gives it a server id, and
    // checks the controller's memory, the cache, the queue and the server along the way.
    void offlineCreateEditAndNetworkBack()
    {
        Device d(m_server, m_alice);
        await(d.notes.refresh());
        m_server.stop();

        const auto local = await(d.notes.addNote(draft(QStringLiteral("Offline idea"))));
        // Without a server addNote() still returns a note, under a negative temporary id. Server
        // ids are positive, so the sign tells the two kinds apart.
        QVERIFY(local && local->id < 0);
        QCOMPARE(d.notes.notes().first().id, local->id);
        QCOMPARE(d.notes.pendingCount(), 1);
        // The pin and the colour are stored under the temporary id here, which is what the flush
        // has to carry over later.
        d.notes.togglePin(local->id);
        await(d.notes.setNoteColor(local->id, QStringLiteral("green")));

        // Editing it again replaces the queued create: still one operation.
        await(d.notes.updateNote(d.notes.noteById(local->id)->copyWith({.content = QStringLiteral("edited offline")})));
        // Reads the stored queue, not the controller's own view of it. The type has to stay
        // create, since the server has no note yet that an update could name, and the content has
        // to be that of the last edit.
        QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().type, SyncOpType::create);
        QCOMPARE(ops.first().content, std::optional<QString>(QStringLiteral("edited offline")));

        // A refresh while the server is down keeps everything and reports the failure.
        await(d.notes.refresh());
        // A failed refresh doesn't reach the caller as an exception or a result; it shows in
        // lastError().
        QVERIFY(d.notes.lastError());
        QCOMPARE(d.notes.allNotes().first().id, local->id);

        QVERIFY(m_server.start());
        // No syncNow() is needed: refresh() flushes the queue itself, and the list it ends with
        // already has the server's version of the note.
        await(d.notes.refresh());
        QCOMPARE(d.notes.pendingCount(), 0);
        QVERIFY(SyncQueue::readAll().isEmpty());
        const Note synced = d.notes.allNotes().first();
        QVERIFY(synced.id > 0);
        QCOMPARE(synced.content, QStringLiteral("edited offline"));
        QVERIFY(!test::ids(d.notes.allNotes()).contains(local->id));
        // Whoever still holds the temporary id reaches the server's note.
        QCOMPARE(d.notes.noteById(local->id)->id, synced.id);
        // This device's pin and colour moved to the server's id.
        QVERIFY(d.notes.isPinned(synced.id));
        QCOMPARE(d.notes.getNoteColor(synced.id), std::optional<QString>(QStringLiteral("green")));
        // Compares the whole set, so the temporary id must be gone from the cache and not merely
        // joined by the new one.
        QCOMPARE(NotesCache::readPinnedIds(), IdSet{synced.id});
        QCOMPARE(serverNote(m_server, m_alice, synced.id).value(QStringLiteral("content")).toString(),
                 QStringLiteral("edited offline"));
    }

    // A refresh must not make a note vanish whose create is still waiting in the queue.
    void refreshKeepsNotesWaitingToBeCreated()
    {
        Device d(m_server, m_alice);
        m_server.stop();
        const auto local = await(d.notes.addNote(draft(QStringLiteral("Not yet sent"))));
        QVERIFY(local);
        QVERIFY(m_server.start());
        // The create fails with a server error, so the refresh lists the server's notes while it waits.
        QVERIFY(m_server.injectFault("POST", QStringLiteral("/notes"), 500));
        await(d.notes.refresh());
        QVERIFY(d.notes.noteById(local->id));
        QCOMPARE(d.notes.allNotes().first().id, local->id);
        // The cache must keep the note as well, or hydrateFromCache() on the next start would come
        // up without it.
        QVERIFY(NotesCache::readNotes().first().id == local->id);
        // The server answered with an error, so the attempt counts and the create stays queued.
        QCOMPARE(SyncQueue::readAll().first().attempts, 1);
    }

    // Follows one queued update through a failure, a flush inside its back-off and one after it.
    // The device's clock stands still between the advanceSeconds() calls, so the waits are exact.
    void serverErrorBacksOff()
    {
        Device d(m_server, m_alice);
        const auto created = await(d.notes.addNote(draft(QStringLiteral("Backoff"))));
        QVERIFY(created && created->id > 0);
        m_server.stop();
        // The connection fails here, which queues the update but isn't counted as an attempt:
        // after the 500 below the count is 1, not 2.
        await(d.notes.updateNote(created->copyWith({.content = QStringLiteral("v2")})));
        QCOMPARE(d.notes.pendingCount(), 1);
        QVERIFY(m_server.start());

        QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/*"), 500));
        await(d.notes.refresh());
        QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().attempts, 1);
        // The reason is kept with the operation itself, status code included, besides being
        // reported by the controller.
        QVERIFY(ops.first().lastError && ops.first().lastError->contains(QLatin1String("500")));
        QVERIFY(d.notes.lastError());

        // Within the 5 s back-off the automatic flush skips it (a fault would make it fail again).
        QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/*"), 500));
        d.advanceSeconds(4);
        await(d.notes.refresh());
        QCOMPARE(SyncQueue::readAll().first().attempts, 1);
        // The skipped flush sent no PUT, so the second fault is still armed. Left in place it
        // would hit the retry below.
        QVERIFY(m_server.clearFaults());

        // 4 + 2 = 6 s have now passed since the failure, more than the 5 s that one attempt costs.
        d.advanceSeconds(2);
        await(d.notes.refresh());
        QCOMPARE(d.notes.pendingCount(), 0);
        QCOMPARE(serverNote(m_server, m_alice, created->id).value(QStringLiteral("content")).toString(), QStringLiteral("v2"));
    }

    // syncNow() sends operations whose back-off is still running, unlike the flush inside
    // refresh().
    void forcedFlushIgnoresBackoff()
    {
        Device d(m_server, m_alice);
        const auto created = await(d.notes.addNote(draft(QStringLiteral("Forced"))));
        QVERIFY(created);
        m_server.stop();
        await(d.notes.updateNote(created->copyWith({.title = QStringLiteral("Forced 2")})));
        QVERIFY(m_server.start());
        QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/*"), 503));
        await(d.notes.syncNow());
        QCOMPARE(SyncQueue::readAll().first().attempts, 1);
        QVERIFY(d.notes.lastError());
        // The clock hasn't moved since the failure, so refresh() would skip the update here. The
        // fault covered one request, so this one gets through.
        await(d.notes.syncNow());  // no waiting for the back-off
        QCOMPARE(d.notes.pendingCount(), 0);
        // A successful flush also clears the error left by the failed one.
        QVERIFY(!d.notes.lastError());
    }

    // A success status alone doesn't complete a create. Without a note object in the answer there
    // is no server id to replace the temporary one, so the operation has to stay.
    void createAnsweredWithoutObjectStaysQueued()
    {
        Device d(m_server, m_alice);
        m_server.stop();
        QVERIFY(await(d.notes.addNote(draft(QStringLiteral("No object")))));
        QVERIFY(m_server.start());
        // The rule is posted to the fault route directly because it sets an answer body: one POST
        // gets status 200 with a plain string where a note object belongs.
        QCborMap rule{{QStringLiteral("method"), QStringLiteral("POST")}, {QStringLiteral("path"), QStringLiteral("/notes")},
                      {QStringLiteral("status"), 200}, {QStringLiteral("count"), 1},
                      {QStringLiteral("body"), QStringLiteral("accepted")}};
        QCOMPARE(m_server.request("POST", QStringLiteral("/_test/faults"), rule).status, 201);
        await(d.notes.syncNow());
        const QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.size(), 1);
        // Such an answer isn't counted as a failed attempt, so it starts no back-off.
        QCOMPARE(ops.first().attempts, 0);
        await(d.notes.syncNow());
        QCOMPARE(d.notes.pendingCount(), 0);
    }

    // Deleting has two stages: deleteNote() moves the note to the trash on the device and the
    // server, and permanentlyDelete() removes it from both, provided the server can be reached.
    void deleteOnlyTrashesAndPermanentDeleteNeedsTheServer()
    {
        Device d(m_server, m_alice);
        const auto created = await(d.notes.addNote(draft(QStringLiteral("To trash"))));
        QVERIFY(created);
        QVERIFY(await(d.notes.deleteNote(created->id)));
        QVERIFY(d.notes.trashedIds().contains(created->id));
        QCOMPARE(ids(d.notes.trashedNotes()), QList<qint64>{created->id});
        QVERIFY(!serverNote(m_server, m_alice, created->id).isEmpty());  // still on the server, trashed
        QCOMPARE(serverNote(m_server, m_alice, created->id).value(QStringLiteral("isTrashed")).toBool(), true);

        m_server.stop();
        // The refusal must leave the note in place locally, because the server still holds it.
        QVERIFY(!await(d.notes.permanentlyDelete(created->id)));
        QVERIFY(d.notes.lastError());
        QVERIFY(d.notes.noteById(created->id));
        QCOMPARE(d.notes.pendingCount(), 0);  // a deletion is never queued
        QVERIFY(m_server.start());
        QVERIFY(await(d.notes.permanentlyDelete(created->id)));
        QVERIFY(!d.notes.noteById(created->id));
        QVERIFY(serverNote(m_server, m_alice, created->id).isEmpty());
    }

    // Edits while the server goes down and up at random points: once the queue drains, the server holds
    // every note's last content.
    void noEditIsLost()
    {
        Device d(m_server, m_alice);
        QList<qint64> noteIds;
        for (int i = 0; i < 4; ++i) {
            const auto n = await(d.notes.addNote(draft(QStringLiteral("Burst %1").arg(i))));
            QVERIFY(n);
            noteIds << n->id;
        }
        // The fixed seed gives the same sequence of edits, stops and refreshes on each run, so a
        // failure can be repeated.
        QRandomGenerator rng(20261215);
        // Maps an index in noteIds to the content last given to that note, whether or not the
        // server was up at the time.
        QHash<int, QString> last;
        for (int edit = 0; edit < 200; ++edit) {
            // About one edit in twenty toggles the server, so 200 edits see around ten changes
            // between up and down.
            if (rng.bounded(20) == 0) {
                if (m_server.isRunning())
                    m_server.stop();
                else
                    QVERIFY(m_server.start());
            }
            const int which = rng.bounded(noteIds.size());
            const QString content = QStringLiteral("edit %1").arg(edit);
            // Read again for each edit, because the update is built on the note as the controller
            // holds it now, after whatever flushes and refreshes came before.
            const auto current = d.notes.noteById(noteIds[which]);
            QVERIFY(current);
            await(d.notes.updateNote(current->copyWith({.content = content})));
            last[which] = content;
            // May run with the server down or with edits still queued. Its outcome isn't checked
            // here; what counts is the content after the final drain.
            if (rng.bounded(10) == 0)
                await(d.notes.refresh());
        }
        // End offline with several queued edits per note, so the queue alone carries the last content.
        if (m_server.isRunning())
            m_server.stop();
        for (int round = 0; round < 3; ++round) {
            for (int which = 0; which < noteIds.size(); ++which) {
                const QString content = QStringLiteral("offline %1.%2").arg(round).arg(which);
                await(d.notes.updateNote(d.notes.noteById(noteIds[which])->copyWith({.content = content})));
                last[which] = content;
            }
        }
        // Updates of a note that has a server id are queued one by one, not merged as edits to a
        // queued create are: 3 rounds of 4 notes make 12. The random part may have left more,
        // hence the lower bound.
        QVERIFY(d.notes.pendingCount() >= 3 * int(noteIds.size()));
        QVERIFY(m_server.start());
        // A few rounds are allowed for the drain. syncNow() ignores back-off, so the clock needn't
        // be advanced between them.
        for (int i = 0; i < 3 && SyncQueue::count() > 0; ++i)
            await(d.notes.syncNow());
        QCOMPARE(d.notes.pendingCount(), 0);
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            QCOMPARE(serverNote(m_server, m_alice, noteIds[it.key()]).value(QStringLiteral("content")).toString(), it.value());
    }

    void olderRefreshDoesNotOverwriteNewer()
    {
        Device d(m_server, m_alice);
        await(d.notes.refresh());
        const int before = int(d.notes.allNotes().size());
        // The first listing is computed now and answered late.
        QVERIFY(m_server.injectFault("GET", QStringLiteral("/notes"), 0, 1, 600));
        // The task starts running when refresh() is called, not when it is awaited, so its request
        // is on the way while the test goes on.
        auto slow = d.notes.refresh();
        // Runs the event loop so that the slow request reaches the server before the note below is
        // made. Its listing then lacks that note, which is what makes it out of date.
        QTest::qWait(100);
        // Sent past the device's controller, which can learn of the note from a listing alone.
        // Dividing by 100 accepts any 2xx status.
        QCOMPARE(m_server.request("POST", QStringLiteral("/notes"), draft(QStringLiteral("Made elsewhere")).toJson(),
                                  test::DevServer::auth(m_alice)).status / 100, 2);
        // The delay applied to one request, so this later listing is answered first and brings the
        // new note.
        await(d.notes.refresh());
        QCOMPARE(d.notes.allNotes().size(), before + 1);
        await(std::move(slow));
        // The late answer has one note fewer. Applying it would drop the new note and take the
        // size back to its starting value.
        QCOMPARE(d.notes.allNotes().size(), before + 1);
        QCOMPARE(d.notes.allNotes().first().title, QStringLiteral("Made elsewhere"));
    }

    // Fills the cache by hand and never refreshes, so the ids and the counts are exact whatever
    // the server holds.
    void viewsAndSearch()
    {
        Device d(m_server, m_alice);
        auto make = [](qint64 id, const QString &title, std::optional<QString> category) {
            Note n = draft(title, QStringLiteral("content of ") + title);
            n.id = id;
            n.categoryId = category;
            return n;
        };
        NotesCache::writeNotes({make(1, QStringLiteral("Alpha"), QStringLiteral("work")),
                                make(2, QStringLiteral("Beta"), QStringLiteral("work")),
                                make(3, QStringLiteral("Gamma"), std::nullopt),
                                make(4, QStringLiteral("Delta"), QStringLiteral("ideas"))});
        // The sets overlap on purpose: 2 is pinned and archived, 4 is archived and trashed. Trash
        // wins over archive and archive over pin, so the main list is left with 1 and 3.
        NotesCache::writePinnedIds({1, 2});
        NotesCache::writeFavoriteIds({3});
        NotesCache::writeArchivedIds({2, 4});
        NotesCache::writeTrashedIds({4});
        await(d.notes.hydrateFromCache());

        QCOMPARE(ids(d.notes.notes()), (QList<qint64>{1, 3}));
        QCOMPARE(ids(d.notes.pinnedNotes()), QList<qint64>{1});       // 2 is archived
        QCOMPARE(ids(d.notes.favoriteNotes()), QList<qint64>{3});
        QCOMPARE(ids(d.notes.archivedNotes()), QList<qint64>{2});      // 4 is trashed
        QCOMPARE(ids(d.notes.trashedNotes()), QList<qint64>{4});
        // The counts cover all notes, not just those in the main list: "work" includes the
        // archived 2 and "ideas" the trashed 4. Notes without a category are counted under
        // "uncategorized".
        const auto counts = d.notes.getCategoryCounts();
        QCOMPARE(counts.value(QStringLiteral("work")), 2);
        QCOMPARE(counts.value(QStringLiteral("uncategorized")), 1);
        QCOMPARE(counts.value(QStringLiteral("ideas")), 1);

        // The filter narrows the main list and brings nothing back into it: 2 is in "work" too but
        // stays hidden as archived.
        d.notes.setCategoryFilter(QStringLiteral("work"));
        QCOMPARE(ids(d.notes.notes()), QList<qint64>{1});
        d.notes.setCategoryFilter(std::nullopt);

        // Before the server answers, the list is the local title and content match.
        QSignalSpy changed(&d.notes, &NotesController::changed);
        d.notes.setQuery(QStringLiteral("GAMMA"));
        QCOMPARE(ids(d.notes.notes()), QList<qint64>{3});
        // A query of blanks is kept as typed, so a text field bound to it isn't altered, but it
        // filters like no query at all.
        d.notes.setQuery(QStringLiteral("   "));
        QCOMPARE(d.notes.query(), QStringLiteral("   "));
        QCOMPARE(ids(d.notes.notes()), (QList<qint64>{1, 3}));
        QVERIFY(changed.size() >= 2);
    }

    void searchAskServerAfterTyping()
    {
        Device d(m_server, m_alice);
        const auto n = await(d.notes.addNote(draft(QStringLiteral("Quokka sighting"), QStringLiteral("rare animal"))));
        QVERIFY(n);
        d.notes.setQuery(QStringLiteral("quokka"));
        // The request goes out after the 20 ms search delay on a real timer, not on the device's
        // clocks, so the test polls with the event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(!d.notes.searchResults().isEmpty(), 5000);
        QVERIFY(ids(d.notes.notes()).contains(n->id));
        d.notes.setQuery(QString());
        // Clearing the query drops the results at once, with no delay and no request to wait for.
        QVERIFY(d.notes.searchResults().isEmpty());
    }

    void categoriesAndAssistantSort()
    {
        Device d(m_server, m_alice);
        await(d.notes.addCategory(QStringLiteral("Work"), QStringLiteral("work")));
        await(d.notes.addCategory(QStringLiteral("Travel"), QStringLiteral("flight")));
        QVERIFY2(!d.notes.lastError(), qPrintable(d.notes.lastError().value_or(QString())));
        await(d.notes.loadCategories());
        QVERIFY(d.notes.categories().size() >= 2);
        const auto trip = await(d.notes.addNote(draft(QStringLiteral("Flight to Lisbon"), QStringLiteral("travel plans, hotel and flight"))));
        QVERIFY(trip);
        await(d.notes.autoCategorizeAll());
        const auto sorted = d.notes.noteById(trip->id);
        QVERIFY(sorted && sorted->categoryId);
        // Which category the assistant picks is left open; it must be one the controller knows, or
        // the note would point at nothing.
        bool known = false;
        for (const NoteCategory &c : d.notes.categories())
            known = known || c.id == *sorted->categoryId;
        QVERIFY(known);

        // The category is looked up by name because its id isn't known to the test beforehand.
        const QString travelId = [&] {
            for (const NoteCategory &c : d.notes.categories())
                if (c.name == QLatin1String("Travel"))
                    return c.id;
            return QString();
        }();
        await(d.notes.deleteCategory(travelId));
        for (const NoteCategory &c : d.notes.categories())
            QVERIFY(c.id != travelId);
    }

    // The assistant's answer names categories in any letter case, or names none that exists.
    void assistantSortMatchesNamesAndFallsBack()
    {
        Device d(m_server, m_alice);
        await(d.notes.addCategory(QStringLiteral("Groceries"), QStringLiteral("shopping_cart")));
        await(d.notes.addCategory(QStringLiteral("Chores"), QStringLiteral("work")));  // a name new to the account
        // Added categories go to the end of the list, so last() is "Chores". first() is the
        // fallback for unknown names, whichever category stands there.
        const QString first = d.notes.categories().first().id;
        const QString work = d.notes.categories().last().id;
        const auto a = await(d.notes.addNote(draft(QStringLiteral("a"))));
        const auto b = await(d.notes.addNote(draft(QStringLiteral("b"))));
        const auto c = await(d.notes.addNote(draft(QStringLiteral("c"))));
        QVERIFY(a && b && c);
        // One note for each case: "CHORES" matches "Chores" despite the case, "Astronomy" matches
        // nothing and falls back to the first category, and null leaves the note unsorted.
        QCborArray answer{QCborMap{{QStringLiteral("id"), a->id}, {QStringLiteral("category"), QStringLiteral("CHORES")}},
                          QCborMap{{QStringLiteral("id"), b->id}, {QStringLiteral("category"), QStringLiteral("Astronomy")}},
                          QCborMap{{QStringLiteral("id"), c->id}, {QStringLiteral("category"), QCborValue(nullptr)}}};
        QCborMap rule{{QStringLiteral("method"), QStringLiteral("POST")},
                      {QStringLiteral("path"), QStringLiteral("/ai/categorize-batch")},
                      {QStringLiteral("status"), 200}, {QStringLiteral("count"), 1}, {QStringLiteral("body"), answer}};
        QCOMPARE(m_server.request("POST", QStringLiteral("/_test/faults"), rule).status, 201);
        await(d.notes.autoCategorizeAll());
        QCOMPARE(d.notes.noteById(a->id)->categoryId, std::optional<QString>(work));
        QCOMPARE(d.notes.noteById(b->id)->categoryId, std::optional<QString>(first));
        QVERIFY(!d.notes.noteById(c->id)->categoryId);
        // The chosen category is also sent to the server, not just kept on the device.
        QCOMPARE(serverNote(m_server, m_alice, a->id).value(QStringLiteral("categoryId")).toString(), work);

        // Nothing left to sort: no request at all (a fault on the route would otherwise report an error).
        await(d.notes.setNoteCategory(c->id, work));
        QVERIFY(m_server.injectFault("POST", QStringLiteral("/ai/categorize-batch"), 500));
        // Iterates over a copy, since setNoteCategory() changes the controller's list during the
        // loop. The loop is needed because notes from earlier tests may be unsorted too and would
        // cause a request.
        const QList<Note> all = d.notes.allNotes();
        for (const Note &n : all)
            if (!n.categoryId)
                await(d.notes.setNoteCategory(n.id, work));
        await(d.notes.autoCategorizeAll());
        QVERIFY(!d.notes.lastError());
    }

    // Signing out must leave nothing in memory or in the store. A create left in the queue would
    // be sent by the next controller that flushes it.
    void clearEmptiesStateAndQueue()
    {
        Device d(m_server, m_alice);
        m_server.stop();
        QVERIFY(await(d.notes.addNote(draft(QStringLiteral("Never sent")))));
        QVERIFY(m_server.start());
        await(d.notes.clear());
        QCOMPARE(d.notes.pendingCount(), 0);
        QVERIFY(d.notes.allNotes().isEmpty());
        QVERIFY(SyncQueue::readAll().isEmpty());
        QVERIFY(NotesCache::readNotes().isEmpty());
    }

    // Two devices of one account: REST changes of one reach the other through the hub; live content of
    // the open note arrives as a content update.
    void hubEventsReachTheOtherDevice()
    {
        // The same account signs in under another device id and gets a token of its own, so the
        // hub can tell the two connections apart.
        const auto second = m_server.signIn(m_alice.username, m_alice.password, QStringLiteral("TN-HUBTST-DEVICE-0002"),
                                            QStringLiteral("Second PC"));
        QVERIFY(!second.token.isEmpty());
        Device a(m_server, m_alice);
        Device b(m_server, second);
        SyncService hubA(m_server.baseUrl());
        SyncService hubB(m_server.baseUrl());
        // The controllers built into a and b have no hub in this test, so two more are made on the
        // same API objects. They hold plain pointers and are declared last, which has them
        // destroyed before the hubs and devices they use.
        NotesController liveA(&a.api, &hubA);
        NotesController liveB(&b.api, &hubB);
        liveA.setNotificationService(&a.reminders);
        liveB.setNotificationService(&b.reminders);

        const auto shared = await(liveA.addNote(draft(QStringLiteral("Shared"), QStringLiteral("v1"))));
        QVERIFY(shared);
        // B needs the note before the hub is connected, because the checks below follow changes to
        // a note it already holds.
        await(liveB.refresh());
        QVERIFY(liveB.noteById(shared->id));

        liveA.setupSync(m_alice.token);
        liveB.setupSync(second.token);
        // setupSync() returns before the connection is up. A change made earlier could be
        // announced while B isn't listening yet.
        QTRY_VERIFY_WITH_TIMEOUT(hubA.isConnected() && hubB.isConnected(), 5000);

        // A REST change on A arrives on B as a note update.
        await(liveA.updateNote(shared->copyWith({.title = QStringLiteral("Shared, renamed")})));
        QTRY_COMPARE_WITH_TIMEOUT(liveB.noteById(shared->id)->title, QStringLiteral("Shared, renamed"), 5000);

        // Both join the note; A's typing reaches B's editor through contentUpdate.
        await(liveA.joinNoteSession(shared->id));
        await(liveB.joinNoteSession(shared->id));
        // Waits until B sees both participants, so the live update isn't sent before the session
        // is complete.
        QTRY_VERIFY_WITH_TIMEOUT(liveB.activeUsers().size() >= 2, 5000);
        // The spy has to exist before A sends, or a quick update would be missed.
        QSignalSpy live(&liveB, &NotesController::contentUpdate);
        liveA.sendLiveUpdate(shared->id, QStringLiteral("typed on A"));
        QTRY_COMPARE_WITH_TIMEOUT(live.size(), 1, 5000);
        QCOMPARE(live.first().at(1).toString(), QStringLiteral("typed on A"));
        QCOMPARE(liveB.noteById(shared->id)->content, QStringLiteral("typed on A"));
        // Offering the content B already holds sends nothing from B.
        liveB.sendLiveUpdate(shared->id, QStringLiteral("typed on A"));

        // A deletion on the server removes it on B.
        QVERIFY(await(liveA.permanentlyDelete(shared->id)));
        QTRY_VERIFY_WITH_TIMEOUT(!liveB.noteById(shared->id), 5000);

        // Both connections are stopped while the controllers and hubs still exist.
        liveA.stopSync();
        liveB.stopSync();
    }

    // A reminder follows the stored note: it is scheduled under the id addNote() returns, survives
    // an edit of the title and goes away when the flag is cleared.
    void remindersFollowStoredNotes()
    {
        Device d(m_server, m_alice);
        Note n = draft(QStringLiteral("Dentist"), QString(60, QLatin1Char('x')));
        // One hour ahead, so the reminder isn't already past. The LL suffix matters: 3600 *
        // 1000000 doesn't fit a 32-bit int.
        n.dueDate = DateTime::nowUtc().addMicroseconds(3600LL * 1000000);
        n.isReminderSet = true;
        const auto stored = await(d.notes.addNote(n));
        QVERIFY(stored);
        // Long content is cut to 50 characters in the reminder: the first 47 of the 60 plus three
        // dots.
        QCOMPARE(d.reminders.scheduled().value(stored->id).text, QString(47, QLatin1Char('x')) + QStringLiteral("..."));
        await(d.notes.updateNote(stored->copyWith({}).copyWith({.title = QStringLiteral("Dentist!")})));
        QVERIFY(d.reminders.scheduled().contains(stored->id));
        Note off = *d.notes.noteById(stored->id);
        off.isReminderSet = false;
        await(d.notes.updateNote(off));
        QVERIFY(!d.reminders.scheduled().contains(stored->id));
    }
};

// Starts a core application without a GUI. The tests still need its event loop, for awaiting
// tasks, for timers and for the network.
QTEST_GUILESS_MAIN(TestNotesController)
#include "test_notes_controller.moc"
