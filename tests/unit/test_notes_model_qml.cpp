// The note list models over a notes controller fed by the stand-in server: each collection's rows follow
// the controller with row-level changes (checked by QAbstractItemModelTester), and the roles a card shows.
#include "notes_fixtures.h"
#include "sample_notes.h"
#include "cache/notes_cache.h"
#include "ui/notes/note_actions.h"
#include "ui/notes/note_text.h"
#include "ui/notes/note_list_model.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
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

} // namespace

class TestNotesModel : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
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
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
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

        const qint64 id = visible.idAt(0);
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
        QVERIFY(big.content.size() > size - 1000);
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
        QVERIFY(big.content.startsWith(content.chopped(1)));
        QCOMPARE(content.back(), QChar(0x2026));
        QCOMPARE(visible.data(at, NoteListModel::TitleRole).toString(), u"Imported log");
        QCOMPARE(visible.data(at, NoteListModel::TagsRole).toStringList(), QStringList{"imported"});
        const qsizetype words = big.content.simplified().count(u' ') + 1;
        QCOMPARE(visible.data(at, NoteListModel::ReadingMinutesRole).toInt(), int((words + 199) / 200));
        // Only the controller's record holds the whole text.
        QCOMPARE(visible.noteAt(row)->content.size(), big.content.size());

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
