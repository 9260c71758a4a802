// The note list models over a notes controller fed by the stand-in server: each collection's rows follow
// the controller with row-level changes (checked by QAbstractItemModelTester), taking a change of a few
// notes row by row and ending where a model built afresh starts, and the roles a card shows.
#include "notes_fixtures.h"
#include "sample_notes.h"
#include "cache/notes_cache.h"
#include "ui/notes/note_actions.h"
#include "ui/notes/note_text.h"
#include "ui/notes/note_list_model.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

using test::await;
using test::draft;
using test::ids;

QList<qint64> ids(const NoteListModel &model)
{
    QList<qint64> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), NoteListModel::IdRole).toLongLong();
    return out;
}

// Counts the ways a model told its views about changes.
struct ChangeLog
{
    QSignalSpy resets, inserts, removes, moves, data;
    explicit ChangeLog(NoteListModel *m)
        : resets(m, &QAbstractItemModel::modelReset), inserts(m, &QAbstractItemModel::rowsInserted),
          removes(m, &QAbstractItemModel::rowsRemoved), moves(m, &QAbstractItemModel::rowsMoved),
          data(m, &QAbstractItemModel::dataChanged)
    {}
    void clear()
    {
        resets.clear(); inserts.clear(); removes.clear(); moves.clear(); data.clear();
    }
};

// Every role of a row, as a view reads it.
QVariantList rowRoles(const NoteListModel &model, int row)
{
    QList<int> roles = model.roleNames().keys();
    std::sort(roles.begin(), roles.end());
    QVariantList out;
    for (const int role : roles)
        out << model.data(model.index(row), role);
    return out;
}

QList<QVariantList> allRows(const NoteListModel &model)
{
    QList<QVariantList> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << rowRoles(model, i);
    return out;
}

// What a view holds of a model that it keeps up to date from the model's signals alone: rows read when
// inserted or changed, dropped when removed, moved when moved.
struct Mirror
{
    QObject context;
    QList<QVariantList> rows;
    int resets = 0;
    explicit Mirror(NoteListModel *m) : rows(allRows(*m))
    {
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &context, [this, m](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                rows.insert(i, rowRoles(*m, i));
        });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, &context, [this](const QModelIndex &, int first, int last) {
            rows.remove(first, last - first + 1);
        });
        QObject::connect(m, &QAbstractItemModel::rowsMoved, &context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                             const QList<QVariantList> moving = rows.mid(first, last - first + 1);
                             rows.remove(first, moving.size());
                             if (to > first)
                                 to -= int(moving.size());
                             for (int k = 0; k < moving.size(); ++k)
                                 rows.insert(to + k, moving.at(k));
                         });
        QObject::connect(m, &QAbstractItemModel::dataChanged, &context,
                         [this, m](const QModelIndex &from, const QModelIndex &to) {
                             for (int i = from.row(); i <= to.row(); ++i)
                                 rows[i] = rowRoles(*m, i);
                         });
        QObject::connect(m, &QAbstractItemModel::modelReset, &context, [this, m] {
            ++resets;
            rows = allRows(*m);
        });
    }
};


// The visible and pinned lists of a controller, each checked by Qt's model tester and mirrored.
struct WatchedLists
{
    std::vector<std::unique_ptr<NoteListModel>> models;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    std::vector<std::unique_ptr<Mirror>> mirrors;

    explicit WatchedLists(NotesController *notes)
    {
        for (const auto collection : {NoteListModel::Visible, NoteListModel::Pinned}) {
            models.push_back(std::make_unique<NoteListModel>());
            models.back()->setCollection(collection);
            models.back()->setController(notes);
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                models.back().get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
            mirrors.push_back(std::make_unique<Mirror>(models.back().get()));
        }
    }
};

} // namespace

class TestNotesModel : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
    test::DevServer::Account m_other;  // the account's other device
    std::unique_ptr<SyncService> m_hub;  // connected only where a test asks
    std::unique_ptr<test::SignedInNotes> m_device;
    NotesController *m_notes = nullptr;

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        QVERIFY(m_server.start());
    }

    // A fresh account with five notes, and a controller that has loaded them.
    void init()
    {
        static int n = 0;
        m_account = m_server.createUser(QStringLiteral("user%1").arg(++n));
        QVERIFY(!m_account.token.isEmpty());
        m_hub = std::make_unique<SyncService>(m_server.baseUrl());
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account, m_hub.get());
        m_notes = &m_device->notes;
        m_notes->setTiming({.searchDelay = 10ms});
        const QStringList titles{"Alpha plan", "Beta list", "Gamma trip", "Delta idea", "Alpha review"};
        for (const QString &t : titles)
            QVERIFY(await(m_notes->addNote(draft(t, QStringLiteral("about ") + t + QStringLiteral(" #tag1 #tag2")))));
        await(m_notes->refresh());
        QCOMPARE(m_notes->notes().size(), 5);
    }

    void cleanup()
    {
        m_notes = nullptr;
        m_device.reset();
        m_hub.reset();
    }

    // Each collection lists what the controller's view of it lists, in order, after every kind of change,
    // and says so with row inserts, removals and data changes rather than resets.
    void collectionsFollowTheController()
    {
        NoteListModel visible, pinned, favorites, archived, trashed;
        const QList<std::pair<NoteListModel *, std::function<QList<Note>()>>> all{
            {&visible, [&] { return m_notes->notes(); }},
            {&pinned, [&] { return m_notes->pinnedNotes(); }},
            {&favorites, [&] { return m_notes->favoriteNotes(); }},
            {&archived, [&] { return m_notes->archivedNotes(); }},
            {&trashed, [&] { return m_notes->trashedNotes(); }},
        };
        pinned.setCollection(NoteListModel::Pinned);
        favorites.setCollection(NoteListModel::Favorites);
        archived.setCollection(NoteListModel::Archived);
        trashed.setCollection(NoteListModel::Trashed);
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (const auto &[model, view] : all) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
            model->setController(m_notes);
        }
        auto checkAll = [&] {
            for (const auto &[model, view] : all)
                QCOMPARE(ids(*model), ids(view()));
        };
        checkAll();
        QCOMPARE(visible.count(), 5);

        ChangeLog visibleLog(&visible), pinnedLog(&pinned), trashedLog(&trashed);
        const QList<qint64> before = ids(m_notes->notes());

        // Pinning moves the note to the top of the visible list and into the pinned tab.
        const qint64 third = before.at(2);
        m_notes->togglePin(third);
        checkAll();
        QCOMPARE(ids(pinned), QList<qint64>{third});
        QCOMPARE(pinnedLog.inserts.size(), 1);
        QCOMPARE(visible.data(visible.index(visible.indexOfId(third)), NoteListModel::PinnedRole).toBool(), true);
        QCOMPARE(visibleLog.resets.size(), 0);

        m_notes->toggleFavorite(before.at(0));
        m_notes->toggleFavorite(before.at(4));
        checkAll();
        QCOMPARE(favorites.count(), 2);

        // Trashing takes one row out of the visible list and adds one to the trash.
        visibleLog.clear();
        await(m_notes->moveToTrash(before.at(1)));
        checkAll();
        QCOMPARE(visibleLog.removes.size(), 1);
        QCOMPARE(visibleLog.resets.size(), 0);
        QCOMPARE(trashedLog.inserts.size(), 1);
        QCOMPARE(trashedLog.resets.size(), 0);

        await(m_notes->toggleArchive(before.at(3)));
        checkAll();
        QCOMPARE(archived.count(), 1);

        // A new note arrives as one inserted row.
        visibleLog.clear();
        QVERIFY(await(m_notes->addNote(draft(QStringLiteral("Another"), QStringLiteral("x")))));
        await(m_notes->refresh());
        checkAll();
        QCOMPARE(visibleLog.inserts.size(), 1);
        QCOMPARE(visibleLog.resets.size(), 0);

        // An unchanged refresh changes nothing at all.
        visibleLog.clear();
        await(m_notes->refresh());
        QCOMPARE(visibleLog.inserts.size() + visibleLog.removes.size() + visibleLog.moves.size()
                     + visibleLog.data.size() + visibleLog.resets.size(), 0);

        // Restoring puts the note back where the controller lists it.
        await(m_notes->restoreFromTrash(before.at(1)));
        checkAll();
        QCOMPARE(visibleLog.resets.size(), 0);
    }

    // After each step of a sequence of changes, every collection's rows (all their roles) are those of a
    // model built afresh, and so is what a view kept from the signals alone; no step resets a model. The
    // changes of single notes reach the models as such, never as a change of everything.
    // Steps: "op index text", index into the notes so far (five made in init, then each new one); "filter
    // text" and "query text" ("-" for none).
    void followsChangesAsIfBuiltAgain_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("per-device state")
            << QStringList{"pin 2", "fav 0", "fav 4", "color 1 red", "cat 3 work", "pin 0", "pin 2", "archive 1",
                           "pin 1", "archive 1", "fav 1", "trash 4", "restore 4", "trash 3", "purge 3",
                           "color 1 -", "uncat 0", "pin 4", "trash 4", "fav 4", "restore 4"};
        QTest::newRow("new and edited notes")
            << QStringList{"new 0 Fresh one", "pin 5", "edit 5 Fresh two", "fav 5", "edit 0 Renamed", "fav 0",
                           "new 0 Another", "trash 5", "purge 5", "archive 6", "edit 6 Archived edit",
                           "archive 6", "purge 1", "refresh"};
        QTest::newRow("category filter")
            << QStringList{"cat 0 work", "filter work", "cat 2 work", "pin 2", "fav 3", "uncat 0", "new 0 Unsorted",
                           "cat 5 work", "edit 2 Gamma edited", "trash 2", "restore 2", "filter home",
                           "cat 4 home", "filter -", "refresh"};
        QTest::newRow("local search")
            << QStringList{"pin 1", "fav 0", "query alpha", "edit 1 Alpha beta", "edit 0 Zeta plan",
                           "edit 0 Alpha again", "fav 4", "trash 4", "restore 4", "new 0 alpha fresh",
                           "new 0 Unrelated", "archive 1", "archive 1", "cat 1 work", "filter work",
                           "edit 1 Beta again", "filter -", "purge 0", "query -"};
        QTest::newRow("server search")
            << QStringList{"pin 4", "query alpha", "search", "pin 0", "edit 0 Alpha edited", "fav 4", "trash 4",
                           "restore 4", "new 0 Alpha later", "edit 3 Alpha too", "purge 4", "query -", "refresh"};
        QTest::newRow("note made offline reaches the server")
            << QStringList{"pin 1", "offline 0 Made offline", "pin 5", "fav 5", "color 5 blue", "cat 5 work",
                           "edit 5 Offline edited", "offline 0 Second offline", "flush", "pin 5",
                           "edit 5 Online now", "trash 6", "purge 6", "fav 2"};
        QTest::newRow("changes through the hub")
            << QStringList{"hub", "fav 0", "other-new 0 From the other PC", "pin 5", "other-edit 5 Edited there",
                           "other-edit 1 Beta there", "pin 1", "other-delete 5", "other-new 0 Once more",
                           "fav 6", "other-delete 1", "other-delete 0"};
        QTest::newRow("changes from elsewhere")
            << QStringList{"fav 0", "remote 0 Made elsewhere", "refresh", "pin 5", "fav 5",
                           "remote 0 Another elsewhere", "edit 0 Here", "refresh", "trash 6"};
    }

    void followsChangesAsIfBuiltAgain()
    {
        QFETCH(QStringList, steps);
        m_notes->setTiming({.searchDelay = std::chrono::hours(1)});  // the server's search only when asked
        const DateTime now = DateTime::nowUtc();
        const auto clock = [now] { return now; };
        const QList<NoteListModel::Collection> collections{NoteListModel::Visible, NoteListModel::Pinned,
                                                           NoteListModel::Favorites, NoteListModel::Archived,
                                                           NoteListModel::Trashed};
        std::vector<std::unique_ptr<NoteListModel>> models;
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        std::vector<std::unique_ptr<Mirror>> mirrors;
        for (const auto collection : collections) {
            auto model = std::make_unique<NoteListModel>();
            model->setClock(clock);
            model->setCollection(collection);
            model->setController(m_notes);
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
            mirrors.push_back(std::make_unique<Mirror>(model.get()));
            models.push_back(std::move(model));
        }
        // Models whose rows nobody reads until the end: rows that take their note only when first asked.
        std::vector<std::unique_ptr<NoteListModel>> unread;
        for (const auto collection : collections) {
            unread.push_back(std::make_unique<NoteListModel>());
            unread.back()->setClock(clock);
            unread.back()->setCollection(collection);
            unread.back()->setController(m_notes);
        }
        const auto compareUnread = [&](const QString &where) {
            for (size_t i = 0; i < unread.size(); ++i) {
                NoteListModel fresh;
                fresh.setClock(clock);
                fresh.setCollection(collections.at(int(i)));
                fresh.setController(m_notes);
                QVERIFY2(allRows(*unread[i]) == allRows(fresh), qPrintable(where + QStringLiteral(" / unread ") + QString::number(int(i))));
            }
        };
        QList<qint64> notes = ids(m_notes->allNotes());
        std::reverse(notes.begin(), notes.end());  // in the order they were made
        QList<NoteListChange> told;
        connect(m_notes, &NotesController::notesChanged, this, [&](const NoteListChange &c) { told << c; });

        qsizetype stepNo = 0;
        for (const QString &step : steps) {
            ++stepNo;
            const QStringList words = step.split(u' ');
            const QString op = words.at(0);
            const qint64 id = words.size() > 1 ? m_notes->resolveId(notes.value(words.at(1).toInt())) : 0;
            const bool noIndex = op == u"filter" || op == u"query";  // "filter work", "query -"
            const QString text = words.mid(noIndex ? 1 : 2).join(u' ');
            const std::optional<QString> value = text == u"-" ? std::nullopt : std::optional<QString>(text);
            told.clear();
            bool single = true;  // a change of single notes
            if (op == u"edit") {
                QVERIFY(await(m_notes->updateNote(m_notes->noteById(id)->copyWith({.title = text, .content = text}))));
            } else if (op == u"new") {
                const auto made = await(m_notes->addNote(draft(text)));
                QVERIFY(made);
                notes << made->id;
            } else if (op == u"offline") {
                m_server.stop();
                const auto made = await(m_notes->addNote(draft(text)));
                QVERIFY(made && made->id < 0);
                notes << made->id;
                QVERIFY(m_server.start());
            } else if (op == u"remote") {
                const auto posted = m_server.request("POST", QStringLiteral("/notes"), draft(text).toJson(),
                                                     test::DevServer::auth(m_account));
                QCOMPARE(posted.status / 100, 2);
                notes << posted.json.toMap().value(QStringLiteral("id")).toInteger();
                continue;  // nothing here knows yet
            } else if (op.startsWith(u"other-")) {
                // A change on the account's other device, which the hub brings here.
                if (m_other.username != m_account.username)
                    m_other = m_server.signIn(m_account.username, m_account.password,
                                              QStringLiteral("TN-OTHERP-DEVICE-0002"), QStringLiteral("Other PC"));
                QVERIFY(!m_other.token.isEmpty());
                const auto auth = test::DevServer::auth(m_other);
                const QString path = QStringLiteral("/notes/%1").arg(id);
                if (op == u"other-new") {
                    const auto posted = m_server.request("POST", QStringLiteral("/notes"), draft(text).toJson(), auth);
                    QCOMPARE(posted.status / 100, 2);
                    notes << posted.json.toMap().value(QStringLiteral("id")).toInteger();
                    QTRY_VERIFY_WITH_TIMEOUT(m_notes->noteById(notes.last()), 5000);
                } else if (op == u"other-edit") {
                    const Note edited = m_notes->noteById(id)->copyWith({.title = text, .content = text});
                    QCOMPARE(m_server.request("PUT", path, edited.toJson(), auth).status / 100, 2);
                    QTRY_COMPARE_WITH_TIMEOUT(m_notes->noteById(id)->title, text, 5000);
                } else {
                    QCOMPARE(m_server.request("DELETE", path, {}, auth).status / 100, 2);
                    QTRY_VERIFY_WITH_TIMEOUT(!m_notes->noteById(id), 5000);
                }
            } else if (op == u"pin") {
                m_notes->togglePin(id);
            } else if (op == u"fav") {
                m_notes->toggleFavorite(id);
            } else if (op == u"color") {
                await(m_notes->setNoteColor(id, value));
            } else if (op == u"cat") {
                await(m_notes->setNoteCategory(id, value));
            } else if (op == u"uncat") {
                await(m_notes->setNoteCategory(id, std::nullopt));
            } else if (op == u"archive") {
                await(m_notes->toggleArchive(id));
            } else if (op == u"trash") {
                await(m_notes->moveToTrash(id));
            } else if (op == u"restore") {
                await(m_notes->restoreFromTrash(id));
            } else if (op == u"purge") {
                QVERIFY(await(m_notes->permanentlyDelete(id)));
            } else {
                single = false;
                if (op == u"hub") {
                    m_notes->setupSync(m_account.token);
                    QTRY_VERIFY_WITH_TIMEOUT(m_hub->isConnected(), 5000);
                } else if (op == u"refresh" || op == u"flush" || op == u"search")
                    await(m_notes->refresh());
                else if (op == u"filter")
                    m_notes->setCategoryFilter(value);
                else if (op == u"query")
                    m_notes->setQuery(value.value_or(QString()));
                else
                    QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            QVERIFY2(m_notes->lastErrorText().isEmpty(), qPrintable(step + QStringLiteral(": ") + m_notes->lastErrorText()));
            if (single) {
                QVERIFY2(!told.isEmpty(), qPrintable(step));
                for (const NoteListChange &c : std::as_const(told)) {
                    QVERIFY2(!c.everything && !c.visibleEverything, qPrintable(step));
                    QVERIFY2(c.ids.contains(id) || op.endsWith(u"new") || op == u"offline", qPrintable(step));
                }
            }
            for (size_t i = 0; i < models.size(); ++i) {
                NoteListModel fresh;
                fresh.setClock(clock);
                fresh.setCollection(collections.at(int(i)));
                fresh.setController(m_notes);
                const QString where = step + QStringLiteral(" / collection ") + QString::number(int(i));
                QVERIFY2(fresh.count() == models[i]->count(), qPrintable(where));
                QVERIFY2(allRows(*models[i]) == allRows(fresh), qPrintable(where));
                QVERIFY2(mirrors[i]->rows == allRows(fresh), qPrintable(where + QStringLiteral(" (as told)")));
                QVERIFY2(mirrors[i]->resets == 0, qPrintable(where));
                for (int row = 0; row < fresh.count(); ++row)
                    QVERIFY2(models[i]->indexOfId(qint64(fresh.idAt(row))) == row, qPrintable(where));
                QVERIFY2(unread[i]->count() == fresh.count(), qPrintable(where + QStringLiteral(" (unread)")));
            }
            // Half way, the unread models are read once: their rows then follow as the others do.
            if (stepNo == steps.size() / 2)
                compareUnread(step);
        }
        compareUnread(QStringLiteral("at the end"));
        // The sequence did change the lists.
        QVERIFY(!m_notes->notes().isEmpty());
    }

    // While a large cache is read the models show the first notes; the rest joins them as rows added after
    // those (no reset, the rows read so far kept), ending as models built afresh.
    void restOfTheCacheJoinsTheRows()
    {
        QList<Note> cached;
        IdSet pinned;
        for (int i = 0; i < 2000; ++i) {
            Note n = draft(QStringLiteral("Cached %1").arg(i));
            n.id = 2000 - i;
            cached << n;
            if (i % 7 == 0)
                pinned << n.id;
        }
        NotesCache::writeNotes(cached);
        NotesCache::writePinnedIds(pinned);
        NotesController notes(nullptr, nullptr);
        bool done = false;
        auto hydrating = [](NotesController &c, bool &done) -> QCoro::Task<> {
            co_await c.hydrateFromCache();
            done = true;
        }(notes, done);
        QVERIFY(notes.isHydrating());
        WatchedLists watched(&notes);
        auto &models = watched.models;
        auto &mirrors = watched.mirrors;
        for (const auto &model : models)
            QVERIFY(model->count() < 2000);
        QTRY_VERIFY(done);
        QCOMPARE(models.front()->count(), 2000);
        for (size_t i = 0; i < models.size(); ++i) {
            NoteListModel fresh;
            fresh.setCollection(models[i]->collection());
            fresh.setController(&notes);
            QCOMPARE(allRows(*models[i]), allRows(fresh));
            QCOMPARE(mirrors[i]->rows, allRows(fresh));
            QCOMPARE(mirrors[i]->resets, 0);
            for (int row = 0; row < fresh.count(); row += 97)
                QCOMPARE(models[i]->indexOfId(fresh.idAt(row)), row);
        }
    }

    // A refresh tells the models the notes its listing changed, brought or took away, never everything
    // while no held note moved; the rows then are those of models built afresh, as told. A note the
    // listing left as it was keeps the record held (what the rows and the search copies made of it stays).
    // The cache holds the server's five notes (0 newest) as `cached` lists them: a digit the note, "e" changed on
    // the server since, "g" a note the server no longer has; `told` the notes told ("*": everything).
    void refreshTellsWhatItChanged_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<QString>("told");
        QTest::newRow("unchanged") << "0 1 2 3 4" << "";
        QTest::newRow("one edited elsewhere") << "0 1 2e 3 4" << "2";
        QTest::newRow("one new in the middle") << "0 1 3 4" << "2";
        QTest::newRow("new in front, between and at the end") << "1 3" << "0 2 4";
        QTest::newRow("two new side by side, one gone") << "0 3 g 4" << "1 2 g";
        QTest::newRow("first listing, nothing cached") << "" << "0 1 2 3 4";
        QTest::newRow("held in another order") << "0 2 1 3 4" << "*";
    }

    void refreshTellsWhatItChanged()
    {
        QFETCH(QString, cached);
        QFETCH(QString, told);
        const QList<Note> server = m_notes->allNotes();
        QCOMPARE(server.size(), 5);
        m_notes->togglePin(server.at(1).id);
        m_notes->togglePin(server.at(2).id);
        const qint64 gone = 999'999;
        const auto idOf = [&](QStringView token) { return token.startsWith(u'g') ? gone : server.at(token.left(1).toInt()).id; };
        QList<Note> cache;
        for (const QString &token : cached.split(u' ', Qt::SkipEmptyParts)) {
            if (token == u"g")
                cache << draft(QStringLiteral("Gone elsewhere")).copyWith({.id = gone});
            else
                cache << (token.endsWith(u'e') ? server.at(token.left(1).toInt()).copyWith({.content = QStringLiteral("edited")})
                                               : server.at(token.toInt()));
        }
        NotesCache::writeNotes(cache);
        // A second run on the same profile and account.
        NotesController notes(&m_device->api, nullptr);
        notes.setNotificationService(&m_device->reminders);
        await(notes.hydrateFromCache());
        WatchedLists watched(&notes);
        auto &models = watched.models;
        auto &mirrors = watched.mirrors;
        QHash<qint64, const void *> texts;  // of the notes held before
        for (const Note &n : notes.allNotes())
            texts.insert(n.id, n.content.identity());
        QObject context;
        QList<NoteListChange> changes;
        connect(&notes, &NotesController::notesChanged, &context, [&](const NoteListChange &c) { changes << c; });

        await(notes.refresh());
        QVERIFY2(notes.lastErrorText().isEmpty(), qPrintable(notes.lastErrorText()));
        QCOMPARE(ids(notes.allNotes()), ids(server));
        bool everything = false;
        QSet<qint64> toldIds;
        for (const NoteListChange &c : std::as_const(changes)) {
            everything = everything || c.everything || c.visibleEverything;
            toldIds.unite(QSet<qint64>(c.ids.cbegin(), c.ids.cend()));
        }
        if (told == u"*") {
            QVERIFY(everything);
        } else {
            QVERIFY(!everything);
            QSet<qint64> expected;
            for (const QString &token : told.split(u' ', Qt::SkipEmptyParts))
                expected.insert(idOf(token));
            QCOMPARE(toldIds, expected);
        }
        for (size_t i = 0; i < models.size(); ++i) {
            NoteListModel fresh;
            fresh.setCollection(models[i]->collection());
            fresh.setController(&notes);
            QCOMPARE(allRows(*models[i]), allRows(fresh));
            QCOMPARE(mirrors[i]->rows, allRows(fresh));
            if (told != u"*")
                QCOMPARE(mirrors[i]->resets, 0);
        }
        // The notes it did not change keep their records.
        for (const Note &n : notes.allNotes())
            if (texts.contains(n.id) && !toldIds.contains(n.id) && !everything)
                QCOMPARE(n.content.identity(), texts.value(n.id));
        QCOMPARE(NotesCache::readNotes(), notes.allNotes());
    }

    // The search and the category filter narrow the visible list; clearing the search brings all back
    // after the refresh it starts.
    void searchAndFilter()
    {
        NoteListModel visible;
        QAbstractItemModelTester tester(&visible, QAbstractItemModelTester::FailureReportingMode::QtTest);
        visible.setController(m_notes);
        NoteActions actions;
        actions.setController(m_notes);
        QCOMPARE(actions.activeCount(), 5);

        actions.setQuery(QStringLiteral("alpha"));
        QTRY_COMPARE(visible.count(), 2);
        QCOMPARE(actions.activeCount(), 2);
        QCOMPARE(ids(visible), ids(m_notes->notes()));
        for (int i = 0; i < visible.count(); ++i)
            QVERIFY(visible.data(visible.index(i), NoteListModel::TitleRole).toString().startsWith(u"Alpha"));

        actions.setQuery(QString());
        QTRY_COMPARE(visible.count(), 5);
        QVERIFY(!m_notes->isLoading());
        QCOMPARE(actions.activeCount(), 5);

        const auto id = qint64(visible.idAt(0));
        QCOMPARE(actions.categoryCounts().value(QStringLiteral("uncategorized")).toInt(), 5);  // read before the change
        await(m_notes->setNoteCategory(id, QStringLiteral("work")));
        QCOMPARE(actions.categoryCounts().value(QStringLiteral("work")).toInt(), 1);
        QCOMPARE(actions.categoryCounts().value(QStringLiteral("uncategorized")).toInt(), 4);
        QCOMPARE(visible.data(visible.index(0), NoteListModel::CategoryIdRole).toString(), u"work");
        actions.setCategoryFilter(QStringLiteral("work"));
        QCOMPARE(ids(visible), QList<qint64>{id});
        QCOMPARE(actions.categoryFilter(), u"work");
        actions.setCategoryFilter(QString());
        QCOMPARE(visible.count(), 5);
    }

    // What a card reads from a row.
    // A search that narrows or widens the list in many scattered runs takes the list anew in one reset
    // (cheaper for a view than hundreds of row signals); rows that stay keep their state, and the list is
    // the controller's, read at once or only later.
    void searchOverManyScatteredNotes()
    {
        m_notes->setTiming({.searchDelay = std::chrono::hours(1)});  // the local search only
        QList<Note> many;
        for (int i = 1; i <= 300; ++i) {
            Note n = draft(QStringLiteral("note %1 %2").arg(i).arg(i % 2 ? u"odd" : u"even"), QStringLiteral("body"));
            n.id = 10'000 + i;
            many << n;
        }
        NotesCache::writeNotes(many);
        await(m_notes->hydrateFromCache());
        NoteListModel visible, unread;
        QAbstractItemModelTester tester(&visible, QAbstractItemModelTester::FailureReportingMode::QtTest);
        visible.setController(m_notes);
        unread.setController(m_notes);
        Mirror mirror(&visible);
        const auto matchesFresh = [&](const NoteListModel &model) {
            NoteListModel fresh;
            fresh.setController(m_notes);
            return allRows(model) == allRows(fresh);
        };
        // Each query with whether it comes or goes in many runs: every other note goes, comes back, the other
        // half goes; then a few dozen runs, told row by row.
        const QList<std::pair<QString, bool>> queries{
            {QStringLiteral("even"), true}, {QString(), true}, {QStringLiteral("odd"), true}, {QStringLiteral("note 1"), false}};
        for (const auto &[query, reset] : queries) {
            const int resetsBefore = mirror.resets;
            m_notes->setQuery(query);
            QVERIFY2(matchesFresh(visible), qPrintable(query));
            QVERIFY2(mirror.rows == allRows(visible), qPrintable(query));
            QCOMPARE(mirror.resets, resetsBefore + (reset ? 1 : 0));
        }
        QCOMPARE(visible.count(), 111);  // 1, 10-19, 100-199
        QCOMPARE(visible.data(visible.index(0), NoteListModel::TitleRole).toString(), u"note 1 odd");
        QVERIFY(matchesFresh(unread));
    }

    void roles()
    {
        NoteListModel visible;
        visible.setController(m_notes);
        const DateTime now = DateTime::nowUtc();
        visible.setClock([now] { return now.addMicroseconds(61LL * 60 * 1'000'000); });

        const QModelIndex first = visible.index(0);
        QCOMPARE(visible.data(first, NoteListModel::TagsRole).toStringList(), (QStringList{"tag1", "tag2"}));
        QCOMPARE(visible.data(first, NoteListModel::ReadingMinutesRole).toInt(), 1);
        QCOMPARE(visible.data(first, NoteListModel::PendingRole).toBool(), false);
        // 61 minutes after creation: the time of day.
        QVERIFY(visible.data(first, NoteListModel::RelativeDateRole).toString().contains(u':'));
        QCOMPARE(visible.data(first, NoteListModel::HasReminderRole).toBool(), false);
        QCOMPARE(visible.roleNames().value(NoteListModel::RelativeDateShortRole), "relativeDateShort");

        QSignalSpy dates(&visible, &QAbstractItemModel::dataChanged);
        visible.refreshDates();
        QCOMPARE(dates.size(), 1);
        QCOMPARE(dates.first().at(1).toModelIndex().row(), visible.count() - 1);

        // A note the server has not stored yet is pending, with its negative id.
        m_server.stop();
        const auto local = await(m_notes->addNote(draft(QStringLiteral("Offline"), QString())));
        QVERIFY(local && local->id < 0);
        const int row = visible.indexOfId(local->id);
        QVERIFY(row >= 0);
        QCOMPARE(visible.data(visible.index(row), NoteListModel::PendingRole).toBool(), true);
        QCOMPARE(visible.data(visible.index(row), NoteListModel::ContentRole).toString(), QString());
        QVERIFY(m_server.start());
    }

    // A note of 8 MB held on this device (the server takes none that large): its row gives a card only the
    // start of its text, with the tags and reading time of all of it, and the local search still finds a
    // word at its end, in any letter case.
    void largeNote()
    {
        const qsizetype size = 8 * 1024 * 1024;
        const Note big = test::largeNote(900000001, size, DateTime::nowUtc());
        QVERIFY(big.content.utf16Length() > size - 1000);
        NotesCache::writeNotes(QList<Note>{big} + m_notes->allNotes());
        await(m_notes->hydrateFromCache());
        QCOMPARE(m_notes->notes().size(), 6);

        NoteListModel visible;
        visible.setController(m_notes);
        const int row = visible.indexOfId(big.id);
        QCOMPARE(row, 0);
        const QModelIndex at = visible.index(row);
        const QString content = visible.data(at, NoteListModel::ContentRole).toString();
        QVERIFY2(content.size() <= NoteText::previewLength + 1, qPrintable(QString::number(content.size())));
        QVERIFY(content.size() > 1000);
        QVERIFY(big.content.toString().startsWith(content.chopped(1)));
        QCOMPARE(content.back(), QChar(0x2026));
        QCOMPARE(visible.data(at, NoteListModel::TitleRole).toString(), u"Imported log");
        QCOMPARE(visible.data(at, NoteListModel::TagsRole).toStringList(), QStringList{"imported"});
        const qsizetype words = big.content.toString().simplified().count(u' ') + 1;
        QCOMPARE(visible.data(at, NoteListModel::ReadingMinutesRole).toInt(), int((words + 199) / 200));
        // Only the controller's record holds the whole text.
        QCOMPARE(visible.noteAt(row)->content.utf16Length(), big.content.utf16Length());

        // The server knows no such word, so the visible list is the local match.
        for (const QString &query : {QStringLiteral("zebrafinch"), QStringLiteral("ZebraFinch")}) {
            m_notes->setQuery(query);
            QTRY_VERIFY(!m_notes->isLoading());
            QCOMPARE(ids(m_notes->notes()), QList<qint64>{big.id});
            QCOMPARE(ids(visible), QList<qint64>{big.id});
            QVERIFY(visible.data(visible.index(0), NoteListModel::ContentRole).toString().size() <= NoteText::previewLength + 1);
        }
        m_notes->setQuery(QStringLiteral("lorem"));
        QCOMPARE(ids(m_notes->notes()), QList<qint64>{big.id});
        m_notes->setQuery(QStringLiteral("zebrafinches"));
        QVERIFY(m_notes->notes().isEmpty());
        m_notes->setQuery(QString());
        QTRY_VERIFY(!m_notes->isLoading());
    }
};

QTEST_MAIN(TestNotesModel)
#include "test_notes_model_qml.moc"
