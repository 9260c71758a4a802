// The store's search index answers as folding every note and comparing would, in the real store file, through
// writes, removals, a new fold, a rolled-back transaction and a reopened store.
#include "cache/search_index.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "state/note_search.h"

#include "search_fixtures.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QThread>
#include <QTest>

using namespace tavrix;

namespace {

using test::plainPositions;
using test::plainRule;

using test::searchNote;
constexpr auto note = &searchNote;

// The index's answer with its odd notes compared by the caller, as the search would.
QSet<qint64> indexed(const QList<Note> &notes, const QString &query, bool turkic)
{
    const QString q = NoteSearch::fold(query, turkic);
    QSet<qint64> ids = SearchIndex::matching(q);
    const QList<qint64> odd = SearchIndex::oddIds();
    for (const Note &n : notes)
        if (odd.contains(n.id) && plainRule({n}, query, turkic).contains(n.id))
            ids.insert(n.id);
    return ids;
}

QList<Note> tricky()
{
    const QChar lone = QChar(0xD800);
    return {
        note(1, QStringLiteral("İstanbul trip"), QStringLiteral("Visit the Straße and the ΣΟΦΙΑ museum")),
        note(2, QStringLiteral("DIŞ"), QStringLiteral("ıi İI")),
        note(3, QString(), QStringLiteral("会議の議事録 😀😀 emoji")),
        note(4, QStringLiteral("ends with ab"), QStringLiteral("cd starts the content")),
        note(5, QStringLiteral("zero\u0000inside"), QStringLiteral("a separator in the text")),
        note(6, QStringLiteral("broken ") + lone + QStringLiteral(" half"), QStringLiteral("Straße")),
        note(7, QStringLiteral("ÀÉÎÕÜ"), QString()),
        note(8, QStringLiteral("ab"), QStringLiteral("cd")),
        note(-3, QStringLiteral("a \"quoted\" OR NEAR title"), QStringLiteral("x AND y* ^z")),
    };
}

} // namespace

class TestSearchIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SearchIndex::available()); }

    void answersAsThePlainRule_data()
    {
        QTest::addColumn<QString>("query");
        for (const QString &q : {QStringLiteral("İstanbul"), QStringLiteral("i̇st"), QStringLiteral("straße"), QStringLiteral("STRASSE"),
                                 QStringLiteral("σοφια"), QStringLiteral("議事録"), QStringLiteral("😀😀 "), QStringLiteral("😀 e"),
                                 QStringLiteral("abcd"), QStringLiteral("b c"), QStringLiteral("àéî"), QStringLiteral("   "),
                                 QStringLiteral("\"quoted\""), QStringLiteral("or near"), QStringLiteral("y* ^"),
                                 QStringLiteral("nothing at all"), QStringLiteral("the"), QStringLiteral("ıi i")})
            QTest::newRow(qPrintable(q.toUtf8().toHex())) << q;
    }
    void answersAsThePlainRule()
    {
        QFETCH(QString, query);
        test::TempProfile profile;
        const QList<Note> notes = tricky();
        SearchIndex::replaceAll(notes, false);
        QVERIFY(SearchIndex::answers(NoteSearch::fold(query, false)));
        QCOMPARE(indexed(notes, query, false), plainRule(notes, query, false));
        QCOMPARE(SearchIndex::count(), notes.size());
    }

    // What the index leaves to the caller: short queries, queries it cannot hold, and notes it cannot hold.
    void saysWhatItCannotAnswer()
    {
        test::TempProfile profile;
        SearchIndex::replaceAll(tricky(), false);
        for (const QString &q : {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("😀"),
                                 QStringLiteral("a\u0000b"), QString(QChar(0xD800)) + QStringLiteral("ab")})
            QVERIFY2(!SearchIndex::answers(q), qPrintable(q.toUtf8().toHex()));
        QVERIFY(SearchIndex::answers(QStringLiteral("😀😀😀")));
        QList<qint64> odd = SearchIndex::oddIds();
        std::sort(odd.begin(), odd.end());
        QCOMPARE(odd, (QList<qint64>{5, 6}));
    }

    // The rows kept in the fold written; a new fold is a new index.
    void keepsTheFold()
    {
        test::TempProfile profile;
        const QList<Note> notes{note(1, QStringLiteral("ISPARTA"), QString()), note(2, QStringLiteral("ELİF"), QStringLiteral("Isparta"))};
        QCOMPARE(SearchIndex::turkic(), std::nullopt);
        SearchIndex::replaceAll(notes, true);
        QCOMPARE(SearchIndex::turkic(), std::optional<bool>(true));
        QCOMPARE(SearchIndex::matching(NoteSearch::fold(QStringLiteral("ıspar"), true)), (QSet<qint64>{1, 2}));
        QCOMPARE(SearchIndex::matching(NoteSearch::fold(QStringLiteral("elif"), true)), (QSet<qint64>{2}));
        QCOMPARE(SearchIndex::matching(QStringLiteral("ispar")), QSet<qint64>{});
        SearchIndex::replaceAll(notes, false);
        QCOMPARE(SearchIndex::turkic(), std::optional<bool>(false));
        QCOMPARE(SearchIndex::matching(QStringLiteral("ispar")), (QSet<qint64>{1, 2}));
    }

    // Edits, new notes and removals written note by note, against the plain rule after each batch.
    void followsWrites()
    {
        test::TempProfile profile;
        QList<Note> notes = tricky();
        SearchIndex::replaceAll(notes, false);
        QRandomGenerator rng(5);
        const QStringList words = {QStringLiteral("Straße"), QStringLiteral("İzmir"), QStringLiteral("budget"),
                                   QStringLiteral("会議室"), QStringLiteral("Idea"), QStringLiteral("xy")};
        const QStringList queries = {QStringLiteral("straß"), QStringLiteral("i̇zm"), QStringLiteral("dget bu"),
                                     QStringLiteral("会議室"), QStringLiteral("idea xy"), QStringLiteral("the")};
        qint64 nextId = 100;
        for (int round = 0; round < 30; ++round) {
            QList<Note> changed;
            QList<qint64> removed;
            for (int k = 0; k < 5; ++k) {
                const QString text = (words[rng.bounded(int(words.size()))] + u' ').repeated(1 + int(rng.bounded(40)));
                const qsizetype at = qsizetype(rng.bounded(int(notes.size())));
                const int kind = int(rng.bounded(3));
                if (kind == 0 || notes.size() < 4) {
                    notes.prepend(note(nextId++, words[rng.bounded(int(words.size()))], text));
                    changed.append(notes.first());
                } else if (kind == 1) {
                    notes[at].content = text;
                    changed.removeIf([&](const Note &n) { return n.id == notes[at].id; });
                    changed.append(notes[at]);
                } else {
                    removed.append(notes[at].id);
                    changed.removeIf([&](const Note &n) { return n.id == notes[at].id; });
                    notes.removeAt(at);
                }
            }
            SearchIndex::write(changed, removed, false);
            for (const QString &q : queries)
                QVERIFY2(indexed(notes, q, false) == plainRule(notes, q, false), qPrintable(QStringLiteral("round %1 %2").arg(round).arg(q)));
        }
        QCOMPARE(SearchIndex::count(), notes.size());
    }

    // A write is part of the caller's transaction: undone with it, and kept across a reopened store.
    void goesWithTheTransaction()
    {
        test::TempProfile profile;
        const QList<Note> notes{note(1, QStringLiteral("Budget"), QStringLiteral("quarter")), note(2, QStringLiteral("Trip"), QString())};
        SearchIndex::replaceAll(notes, false);
        try {
            Store::instance().queueTransaction([&] {
                SearchIndex::write({note(2, QStringLiteral("Budget trip"), QString())}, {1}, false);
                throw StoreError(QStringLiteral("the note rows failed"));
            });
            QFAIL("no failure");
        } catch (const StoreError &) {
        }
        QCOMPARE(SearchIndex::matching(QStringLiteral("budget")), (QSet<qint64>{1}));
        SearchIndex::write({note(2, QStringLiteral("Budget trip"), QString())}, {1}, false);
        StoreBootstrap::reset();
        QCOMPARE(SearchIndex::matching(QStringLiteral("budget")), (QSet<qint64>{2}));
        QCOMPARE(SearchIndex::count(), 1);
        QCOMPARE(SearchIndex::turkic(), std::optional<bool>(false));
    }

    // The local search with its texts in the index: every query (short ones from the character tables, long
    // ones from the index and the copies not written yet) as the plain rule, while the list changes and the
    // index is written in steps; once written, no copies are left.
    void indexedSearchAnswersAsThePlainRule()
    {
        test::TempProfile profile;
        QList<Note> notes = tricky();
        NoteSearch search;
        search.setIndexed(true);
        QRandomGenerator rng(17);
        const QStringList words = {QStringLiteral("Straße"), QStringLiteral("İzmir"), QStringLiteral("budget"),
                                   QStringLiteral("会議"), QStringLiteral("Idea"), QStringLiteral("x😀")};
        const QChar lone = QChar(0xD800);
        const QStringList queries = {QStringLiteral("s"), QStringLiteral("st"), QStringLiteral("straß"), QStringLiteral("i̇z"),
                                     QStringLiteral("i"), QStringLiteral("ı"), QStringLiteral("会"), QStringLiteral("会議"),
                                     QStringLiteral("😀"), QStringLiteral("x😀"), QStringLiteral("a x😀"), QStringLiteral("ab"),
                                     QStringLiteral("b c"), QStringLiteral("dget b"), QStringLiteral("o\u0000i"), QString(lone),
                                     QStringLiteral("half"), QString()};
        qint64 nextId = 100;
        for (int step = 0; step < 300; ++step) {
            const int kind = int(rng.bounded(5));
            const qsizetype at = qsizetype(rng.bounded(int(notes.size())));
            const QString text = (words[rng.bounded(int(words.size()))] + u' ').repeated(1 + int(rng.bounded(300)));
            if (kind == 0 || notes.size() < 4)
                notes.prepend(note(nextId++, words[rng.bounded(int(words.size()))], text));
            else if (kind == 1)
                notes[at].content = text;
            else if (kind == 2)
                notes.removeAt(at);
            else if (kind == 3)
                search.writeIndex(qsizetype(rng.bounded(4)) * 2000);  // a step in the background (bytes)
            else
                search.follow(notes, qsizetype(rng.bounded(5)) * 500);
            if (step % 10 != 9)
                continue;
            QVERIFY(search.follow(notes));
            for (const QString &q : queries) {
                const QString lower = NoteSearch::fold(q, false);
                QVERIFY2(search.matching(lower) == plainRule(notes, q, false), qPrintable(QStringLiteral("step %1 %2").arg(step).arg(q)));
                QVERIFY2(search.matchingPositions(notes, lower) == plainPositions(notes, q, false),
                         qPrintable(QStringLiteral("step %1 %2").arg(step).arg(q)));
            }
        }
        QVERIFY(search.follow(notes));
        QVERIFY(search.writeIndex());
        QVERIFY(!search.indexPending());
        for (const QString &q : queries)
            QCOMPARE(search.matching(NoteSearch::fold(q, false)), plainRule(notes, q, false));
        QVERIFY2(search.copyBytes() < 200, qPrintable(QString::number(search.copyBytes())));  // the two odd notes' texts at most
        QCOMPARE(SearchIndex::count(), qsizetype(std::count_if(notes.cbegin(), notes.cend(), [](const Note &n) {
                     return n.id != 5 && n.id != 6;  // odd notes stay in memory, not in the index
                 })));
    }

    // A note that leaves the list and comes back with the same text (an undone delete) is found by its row,
    // which the index keeps; one that comes back changed is written again.
    void aNoteThatComesBackKeepsItsRow()
    {
        test::TempProfile profile;
        QList<Note> notes{note(1, QStringLiteral("Budget"), QStringLiteral("for the quarter")),
                          note(2, QStringLiteral("Trip"), QStringLiteral("to Izmir"))};
        NoteSearch search;
        search.setIndexed(true);
        QVERIFY(search.follow(notes));
        QVERIFY(search.writeIndex());
        const Note trip = notes.takeLast();
        QVERIFY(search.follow(notes));
        notes.append(trip);
        QVERIFY(search.follow(notes));
        QVERIFY(search.writeIndex());
        QCOMPARE(search.matching(QStringLiteral("izmir")), (QSet<qint64>{2}));
        notes.removeLast();
        QVERIFY(search.follow(notes));
        notes.append(note(2, QStringLiteral("Trip"), QStringLiteral("to Ankara")));
        QVERIFY(search.follow(notes));
        QVERIFY(search.writeIndex());
        QCOMPARE(search.matching(QStringLiteral("izmir")), QSet<qint64>{});
        QCOMPARE(search.matching(QStringLiteral("ankara")), (QSet<qint64>{2}));
        QCOMPARE(SearchIndex::count(), 2);
    }

    // With the store file, the rows are written by the writer thread: a note edited or removed while its
    // batch is being written keeps answering by its new text (or not at all), and its old row goes.
    void aNoteChangedWhileItsRowIsWrittenAnswersByItsNewText()
    {
        test::TempProfile profile;
        QList<Note> notes{note(1, QStringLiteral("Budget"), QStringLiteral("quarterly figures")),
                          note(2, QStringLiteral("Trip"), QStringLiteral("to Izmir")),
                          note(3, QStringLiteral("Recipe"), QStringLiteral("lentil soup"))};
        NoteSearch search;
        search.setIndexed(true);
        QVERIFY(search.follow(notes));
        QVERIFY(!search.writeIndex(100'000));  // all three handed to the writer, not taken back yet
        QVERIFY(search.indexPending());
        notes[0].content = QStringLiteral("huge ").repeated(int(NoteSearch::kIndexedBytes / 5) + 1);  // keeps a copy
        notes.removeAt(1);
        QVERIFY(search.follow(notes));
        QCOMPARE(search.matching(QStringLiteral("huge")), (QSet<qint64>{1}));
        while (!search.writeIndex(100'000))
            QThread::msleep(1);
        QCOMPARE(search.matching(QStringLiteral("huge")), (QSet<qint64>{1}));
        QCOMPARE(search.matching(QStringLiteral("quarterly")), QSet<qint64>{});
        QCOMPARE(search.matching(QStringLiteral("izmir")), QSet<qint64>{});
        QCOMPARE(search.matching(QStringLiteral("lentil")), (QSet<qint64>{3}));
        QCOMPARE(SearchIndex::count(), 1);  // the rows of the long note and the removed one are gone
        QVERIFY(search.copyBytes() > NoteSearch::kIndexedBytes);
    }

    // A later run finds the rows that still hold their notes' texts (by their digests): it copies only what
    // changed meanwhile, and drops the rows of notes gone; a run in another fold makes the index anew.
    void aLaterRunTakesTheRowsThatStillHold()
    {
        test::TempProfile profile;
        QList<Note> notes;
        for (qint64 id = 1; id <= 40; ++id)
            notes.append(note(id, QStringLiteral("Note %1").arg(id), QStringLiteral("Budget ISPARTA review ").repeated(int(id))));
        {
            NoteSearch first;
            first.setIndexed(true);
            QVERIFY(first.follow(notes));
            QVERIFY(first.copyBytes() > 10'000);
            QVERIFY(first.writeIndex());
        }
        notes[3].content = QStringLiteral("changed while away");
        notes.removeAt(10);
        notes.prepend(note(99, QStringLiteral("New"), QStringLiteral("a new review")));
        NoteSearch later;
        later.setIndexed(true);
        QVERIFY(later.follow(notes));
        const qsizetype copied = later.copyBytes();
        QVERIFY2(copied > 0 && copied < 100, qPrintable(QString::number(copied)));  // the changed and the new note
        QCOMPARE(later.matching(QStringLiteral("review")), plainRule(notes, QStringLiteral("review"), false));
        QCOMPARE(later.matching(QStringLiteral("away")), (QSet<qint64>{4}));
        QVERIFY(later.writeIndex());
        QCOMPARE(SearchIndex::count(), notes.size());
        QCOMPARE(later.matching(QStringLiteral("note 11")), QSet<qint64>{});
        QCOMPARE(later.matching(QStringLiteral("away")), (QSet<qint64>{4}));

        NoteSearch turkish;
        turkish.setTurkic(true);
        turkish.setIndexed(true);
        QVERIFY(turkish.follow(notes));
        QCOMPARE(SearchIndex::turkic(), std::optional<bool>(true));
        const QString lower = NoteSearch::fold(QStringLiteral("ıspar"), true);
        QCOMPARE(turkish.matching(lower), plainRule(notes, QStringLiteral("ıspar"), true));
        QVERIFY(turkish.writeIndex());
        QCOMPARE(turkish.matching(lower), plainRule(notes, QStringLiteral("ıspar"), true));
        QCOMPARE(turkish.matching(QStringLiteral("ispar")), QSet<qint64>{});
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "test_search_index.moc"
