// A note's content held compactly: every text comes back exactly (lone surrogates included), a start of it
// is what left() of the whole would be, the figures kept with it are those of the whole text, and
// comparisons agree with QString's.
#include "models/note.h"
#include "models/note_content.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tavrix;

Q_DECLARE_METATYPE(tavrix::NoteContent::Form)

namespace {

// Words of Markdown, long enough to be deflated.
QString markdown(int lines)
{
    QString s;
    for (int i = 0; i < lines; ++i)
        s += QStringLiteral("- [ ] item %1 with *some* words and a [link](https://example.org/%1)\n").arg(i);
    return s;
}

// Characters that do not deflate: random code points of the BMP outside the surrogates.
QString noise(int n)
{
    QRandomGenerator random(7);
    QString s;
    for (int i = 0; i < n; ++i) {
        char16_t c = char16_t(random.bounded(0x20, 0xD800));
        s += QChar(c);
    }
    return s;
}

const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));

} // namespace

class TestNoteContent : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NoteContent::Form>("form");
        using F = NoteContent::Form;
        const QString pair = QString(high) + low;
        QTest::newRow("empty") << QString() << F::Empty;
        QTest::newRow("short") << QStringLiteral("Buy milk") << F::Utf8;
        QTest::newRow("Japanese, Arabic, pairs") << QStringLiteral("日本語 العربية ") + pair + QStringLiteral("x") << F::Utf8;
        QTest::newRow("BOM first, NUL, U+FFFD, non-characters")
            << QString(QChar(0xFEFF)) + QChar(0) + QChar(0xFFFD) + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0) << F::Utf8;
        QTest::newRow("long Markdown") << markdown(400) << F::Utf8Deflated;
        QTest::newRow("long, little to deflate") << noise(4000) << F::Utf8Deflated;
        QTest::newRow("long UTF-16 that does not deflate") << QString(high) + noise(4000) << F::Utf16;
        QTest::newRow("lone high at the end") << QStringLiteral("abc") + high << F::Utf16;
        QTest::newRow("lone low first") << QString(low) + QStringLiteral("abc") << F::Utf16;
        QTest::newRow("pair reversed") << QString(low) + high << F::Utf16;
        QTest::newRow("two highs then a low") << QString(high) + high + low << F::Utf16;
        QTest::newRow("lone high deep in a long text")
            << markdown(300) + high + QStringLiteral("tail") + markdown(3) << F::Utf16Deflated;
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(NoteContent::Form, form);
        const NoteContent held(text);
        QCOMPARE(held.form(), form);
        const QString back = held;
        QCOMPARE(back.size(), text.size());
        QVERIFY(back == text);
        QCOMPARE(held.utf16Length(), text.size());
        QCOMPARE(held.isEmpty(), text.isEmpty());
        // A start of every length around the cuts that matter is left() of the whole.
        QList<qsizetype> lengths{0, 1, 2, 3, 4, text.size() / 2, text.size() - 1, text.size(), text.size() + 5};
        for (const qsizetype n : std::as_const(lengths))
            QCOMPARE(held.leading(n), text.left(n));
        // The figures are the whole text's.
        QCOMPARE(held.wordCount(), NoteContent::wordCountOf(text));
        QCOMPARE(held.readingMinutes(), NoteContent::readingMinutesOf(text));
        QCOMPARE(held.tags(3), NoteContent::tagsOf(text, 3));
        if (form == NoteContent::Form::Utf8Deflated || form == NoteContent::Form::Utf16Deflated)
            QVERIFY(held.heldBytes() < text.toUtf8().size());
    }

    // A lone surrogate is why such texts are held as UTF-16: UTF-8 would have put U+FFFD in its place.
    void loneSurrogateSurvivesANote()
    {
        const QString text = QStringLiteral("before ") + high + QStringLiteral(" after");
        QVERIFY(QString::fromUtf8(text.toUtf8()) != text);
        Note n;
        n.content = text;
        const Note copy = n.copyWith({.title = QStringLiteral("t")});
        QVERIFY(copy.content.toString() == text);
        QVERIFY(n.copyWith({.content = text + QChar(low)}).content == text + QChar(low));
    }

    // Starts cut inside multi-byte characters: every UTF-8 length (1 to 4 bytes) before the cut.
    void leadingAcrossMultiByteCharacters()
    {
        const QString pair = QString(high) + low;
        for (const QString &unit : {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("語"), pair}) {
            // Long enough to be deflated, so the start comes from a partial inflate.
            QString text = QString(QStringLiteral("語")).repeated(700) + unit.repeated(300) + pair + QStringLiteral("語z");
            const NoteContent held(text);
            QCOMPARE(held.form(), NoteContent::Form::Utf8Deflated);
            for (qsizetype n = 690; n < text.size() + 2; n += 1)
                QCOMPARE(held.leading(n), text.left(n));
        }
    }

    void equality_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("same short") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("same long") << markdown(200) << markdown(200);
        QTest::newRow("one character differs, long") << markdown(200) << QString(markdown(200)).replace(5000, 1, u'X');
        QTest::newRow("same length, short") << QStringLiteral("abc") << QStringLiteral("abd");
        QTest::newRow("lone surrogate against U+FFFD") << QStringLiteral("a") + high << QStringLiteral("a\uFFFD");
        QTest::newRow("empty against text") << QString() << QStringLiteral("a");
        QTest::newRow("null against empty") << QString() << QStringLiteral("");
        QTest::newRow("prefix") << markdown(100) << markdown(100) + QStringLiteral("x");
    }
    void equality()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const bool equal = a == b;
        const NoteContent ha(a), hb(b);
        QCOMPARE(ha == hb, equal);
        QCOMPARE(ha != hb, !equal);
        QCOMPARE(ha == b, equal);
        QCOMPARE(b == ha, equal);
        QCOMPARE(ha != b, !equal);
        QVERIFY(ha == a && hb == b);
        const NoteContent shared = ha;
        QVERIFY(shared.isSharedWith(ha) && shared.identity() == ha.identity());
        QVERIFY(!a.isEmpty() ? !NoteContent(a).isSharedWith(ha) : NoteContent(a).isSharedWith(ha));
    }

    // Notes compare by their contents' texts, not by how they are held.
    void notesCompareByText()
    {
        Note a;
        a.content = markdown(50);
        Note b = a;
        b.content = markdown(50);
        QVERIFY(a == b);
        b.content = markdown(51);
        QVERIFY(a != b);
        QCOMPARE(Note::fromJson(a.toJson()), a);
    }
};

QTEST_GUILESS_MAIN(TestNoteContent)
#include "test_note_content.moc"
