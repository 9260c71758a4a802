// The local search's kept copies answer exactly as lower-casing every note and comparing would, while the
// list changes under them.
#include "state/note_search.h"

#include "search_fixtures.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tavrix;

namespace {

using test::plainPositions;
using test::plainRule;

using test::searchNote;
// A constant pointer to the shared fixture function, so calls read note(id, title, content).
constexpr auto note = &searchNote;

// Each note holds text that kept lower-case copies could get wrong: İ and ß, a final sigma, an
// emoji of two UTF-16 units, a zero inside the title, and a high surrogate without its partner,
// which has no UTF-8 form. Notes 4 and 8 end the title in ab and start the content with cd, so the
// queries abcd and b, zero, c probe the seam between the two fields.
QList<Note> tricky()
{
    const QChar lone = QChar(0xD800);
    return {
        note(1, QStringLiteral("İstanbul trip"), QStringLiteral("Visit the Straße and the ΣΟΦΙΑ museum")),
        note(2, QStringLiteral("DIŞ"), QStringLiteral("ıi İI")),
        note(3, QString(), QStringLiteral("会議の議事録 😀 emoji")),
        note(4, QStringLiteral("ends with ab"), QStringLiteral("cd starts the content")),
        note(5, QStringLiteral("zero\u0000inside"), QStringLiteral("a separator in the text")),
        note(6, QStringLiteral("broken ") + lone + QStringLiteral(" half"), QStringLiteral("Straße")),
        note(7, QStringLiteral("ÀÉÎÕÜ"), QString()),
        note(8, QStringLiteral("ab"), QStringLiteral("cd")),
    };
}

} // namespace

// Qt Test runs the private slots in order; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestNoteSearch : public QObject
{
    Q_OBJECT

private slots:
    void answersAsThePlainRule_data()
    {
        QTest::addColumn<QString>("query");
        const QChar lone = QChar(0xD800);
        // Rows are named by the hex of the query's UTF-8, since a zero would end a plain C string
        // early: b, zero, c becomes 620063.
        for (const QString &q : {QStringLiteral("i"), QStringLiteral("İ"), QStringLiteral("i̇stanbul"), QStringLiteral("straße"),
                                 QStringLiteral("STRASSE"), QStringLiteral("σοφια"), QStringLiteral("ı"), QStringLiteral("議"),
                                 QStringLiteral("😀"), QStringLiteral("abcd"), QStringLiteral("ab"), QStringLiteral("b\u0000c"),
                                 QStringLiteral("o\u0000i"), QString(lone), QStringLiteral("àé"), QStringLiteral(" "),
                                 QStringLiteral("nothing at all"), QStringLiteral("T")})
            QTest::newRow(qPrintable(q.toUtf8().toHex())) << q;
    }
    void answersAsThePlainRule()
    {
        QFETCH(QString, query);
        const QList<Note> notes = tricky();
        NoteSearch search;
        // The copies must be brought up to the list before a query is asked; true means that the
        // pass got through the whole list.
        QVERIFY(search.follow(notes));
        // The query is passed already folded, in the same fold as the copies; the plain rule gets
        // it as typed.
        QCOMPARE(search.matching(NoteSearch::fold(query, false)), plainRule(notes, query));
        QCOMPARE(search.matchingPositions(notes, NoteSearch::fold(query, false)), plainPositions(notes, query));
    }

    // The fold: İ is a plain i in every language; in Turkish I is ı, so I/ı and İ/i pair up there.
    void foldsAsTheLanguage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("turkic");
        QTest::addColumn<bool>("found");
        QTest::newRow("ELİF / elif, en") << "ELİF" << "elif" << false << true;
        QTest::newRow("elif / ELİF, en") << "elif" << "ELİF" << false << true;
        QTest::newRow("ELİF / elif, tr") << "ELİF" << "elif" << true << true;
        QTest::newRow("Elif / ELİF, tr") << "Elif" << "ELİF" << true << true;
        QTest::newRow("ELIF / elıf, tr") << "ELIF" << "elıf" << true << true;
        QTest::newRow("ELIF / elif, tr") << "ELIF" << "elif" << true << false;
        QTest::newRow("ELIF / elif, en") << "ELIF" << "elif" << false << true;
        QTest::newRow("ISPARTA / ıspar, tr") << "ISPARTA" << "ıspar" << true << true;
        QTest::newRow("DIŞ / dış, tr") << "DIŞ" << "dış" << true << true;
    }
    void foldsAsTheLanguage()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, turkic);
        QFETCH(bool, found);
        // The text is once the content and once the title, so both fields are tried; the third
        // note must not match any row.
        const QList<Note> notes{note(1, QStringLiteral("title"), text), note(2, text, QString()), note(3, QStringLiteral("x"), QStringLiteral("y"))};
        NoteSearch search;
        // The copies are first made in the opposite fold, so that the switch below has something
        // to replace. In the row ELIF / elif, tr they start as elif, and a copy kept past the
        // switch would still match.
        search.setTurkic(!turkic);
        QVERIFY(search.follow(notes));
        search.setTurkic(turkic);  // lowered again in the new fold
        QVERIFY(search.follow(notes));
        const QSet<qint64> expected = found ? QSet<qint64>{1, 2} : QSet<qint64>{};
        QCOMPARE(search.matching(NoteSearch::fold(query, turkic)), expected);
        // Ids start at 1 and positions at 0, so notes 1 and 2 are positions 0 and 1.
        const QList<qsizetype> positions = found ? QList<qsizetype>{0, 1} : QList<qsizetype>{};
        QCOMPARE(search.matchingPositions(notes, NoteSearch::fold(query, turkic)), positions);
    }

    // The byte finder against the plain one, with needles across its 16- and 32-byte steps and at the very end.
    void findsAsMemmem()
    {
        // The fixed seed repeats the same rounds on each run.
        QRandomGenerator rng(7);
        for (int round = 0; round < 4000; ++round) {
            // Of every four rounds two take up to 79 bytes and two up to 239, to cover short tails
            // as well as several wide steps.
            const int size = int(rng.bounded(round % 4 < 2 ? 80 : 240));
            QByteArray hay(size, 'a');
            // Two or three different bytes give many near matches; even rounds include zero, which
            // must count as an ordinary byte.
            for (char &c : hay)
                c = "ab\0"[rng.bounded(round % 2 ? 2 : 3)];
            // The length runs from 1 to size / 2 + 2, so for sizes up to 2 the needle can be
            // longer than the text: an empty text gets 1 or 2.
            const int length = 1 + int(rng.bounded(std::max(1, size / 2 + 2)));
            QByteArray needle = hay.mid(int(rng.bounded(size + 1)), length);
            // A cut taken at the end is empty and is replaced by a run of b; one in four of the
            // others is too, which often gives a needle that does not occur.
            if (needle.isEmpty() || rng.bounded(4) == 0)
                needle = QByteArray(length, 'b');
            const std::string_view plain(hay.constData(), size_t(hay.size()));
            const size_t expected = plain.find(std::string_view(needle.constData(), size_t(needle.size())));
            const char *found = NoteSearch::find(hay.constData(), hay.size(), needle.constData(), needle.size());
            // A null result stands for no match and is compared as npos; otherwise the offset must
            // be that of the first match.
            QCOMPARE(found ? size_t(found - hay.constData()) : std::string_view::npos, expected);
        }
    }

    // Edits, removals, new notes and passes cut short by their budget; long enough to fill and compact blocks.
    void followsTheList()
    {
        QList<Note> notes = tricky();
        NoteSearch search;
        QRandomGenerator rng(31);
        const QStringList words = {QStringLiteral("Straße"), QStringLiteral("İzmir"), QStringLiteral("budget"),
                                   QStringLiteral("会議"), QStringLiteral("Idea"), QStringLiteral("x")};
        // Some extend the query before them (only its matches are looked at again); the first is the last
        // asked again across the list's changes, and the second extends it.
        const QStringList queries = {QStringLiteral("st"), QStringLiteral("straß"), QStringLiteral("i̇z"), QStringLiteral("dget"),
                                     QStringLiteral("会"), QStringLiteral("id"), QStringLiteral("idea x"),
                                     QStringLiteral("e"), QStringLiteral("st")};
        qint64 nextId = 100;
        for (int step = 0; step < 600; ++step) {
            const int kind = int(rng.bounded(4));
            const qsizetype at = qsizetype(rng.bounded(int(notes.size())));
            const QString text = (words[rng.bounded(int(words.size()))] + u' ').repeated(1 + int(rng.bounded(400)));
            // Below four notes one is added whatever the kind, so the list never empties and the
            // random position is always valid.
            if (kind == 0 || notes.size() < 4)
                notes.prepend(note(nextId++, words[rng.bounded(int(words.size()))], text));
            else if (kind == 1)
                notes[at].content = text;
            else if (kind == 2)
                notes.removeAt(at);
            else
                search.follow(notes, qsizetype(rng.bounded(5)) * 500);  // a step in the background (characters)
            // Only each tenth step checks, so up to nine edits, removals and cut passes pile up
            // before the copies must catch up in one go.
            if (step % 10 != 9)
                continue;
            QVERIFY(search.follow(notes));
            for (const QString &q : queries) {
                QVERIFY2(search.matching(q.toLower()) == plainRule(notes, q), qPrintable(QStringLiteral("step %1 %2").arg(step).arg(q)));
                QVERIFY2(search.matchingPositions(notes, q.toLower()) == plainPositions(notes, q),
                         qPrintable(QStringLiteral("step %1 %2").arg(step).arg(q)));
            }
        }
        // Removed notes must be gone from the count too, not just from the answers.
        QVERIFY(search.follow(notes));
        QCOMPARE(search.size(), notes.size());
    }
};

QTEST_GUILESS_MAIN(TestNoteSearch)
#include "test_note_search.moc"
