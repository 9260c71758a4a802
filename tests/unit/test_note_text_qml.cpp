/*
 * Checks the text helpers behind the note cards against tables of inputs and expected results,
 * then the highlighting label that draws such text. The helpers are called directly, while the
 * label is placed in a real window, or made from QML, and judged by its line and match counts and
 * by the pixels it paints. Dates depend on two fixed points: a constant current time and a time
 * zone set before the first test runs. Positions and lengths are counted in UTF-16 units
 * throughout.
 */
#include "ui/notes/note_highlight_label.h"
#include "ui/notes/note_text.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

// Links in the static QML plugin that provides the TavrixNotes module; without this reference the
// linker may drop it, and the import in the QML label test would fail.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using tavrix::DateTime;
using tavrix::S;
using tavrix::TextSpan;
namespace NoteText = tavrix::NoteText;

namespace {

// "0+5,6+5": spans as start+length.
QString describe(const QList<TextSpan> &spans)
{
    // No spans give an empty string, which is what the rows without a match expect.
    QStringList parts;
    for (const TextSpan &s : spans)
        parts << QStringLiteral("%1+%2").arg(s.start).arg(s.length);
    return parts.join(u',');
}

// Monday 14 December 2026, 09:05:07 UTC.
DateTime now()
{
    return *DateTime::fromFields(2026, 12, 14, 9, 5, 7, 0, true);
}

// The time that many seconds before the fixed now; a negative count lies in the future, so -3600
// gives 10:05:07 UTC.
DateTime before(qint64 seconds)
{
    return now().addMicroseconds(-seconds * 1'000'000);
}

// Counts exact matches only: the blended pixels at the edges of glyphs are left out, and rgb()
// ignores alpha on both sides.
int countPixels(const QImage &image, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++n;
    return n;
}

} // namespace

class TestNoteText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so the zone is in place before any time is
    // formatted. Tokyo is nine hours ahead of UTC with no summer time, which keeps the expected
    // clock times fixed all year.
    void initTestCase()
    {
        // Times of day are shown in the machine's zone.
        qputenv("TZ", "Asia/Tokyo");
    }

    // Expected spans refer to the text as given, not to a lower-cased copy, whose positions can
    // differ.
    void highlightSpans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty query") << "Some text" << "" << "";
        QTest::newRow("blank query") << "Some text" << "   " << "";
        QTest::newRow("empty text") << "" << "a" << "";
        QTest::newRow("query longer than text") << "ab" << "abc" << "";
        QTest::newRow("three matches, mixed case") << "Apple apple APPLE" << "apple" << "0+5,6+5,12+5";
        QTest::newRow("query trimmed, upper case") << "Apple pie" << "  PIE " << "6+3";
        // The search goes on after the end of each match: after 0+2 and 2+2 a single a is left,
        // too short for a third.
        QTest::newRow("no overlap") << "aaaaa" << "aa" << "0+2,2+2";
        // Capital dotted I lowers to i + combining dot: the copy grows by one unit per İ.
        QTest::newRow("after dotted capitals") << "İİİ abc abc" << "abc" << "4+3,8+3";
        // The query equals only the first of the two units that İ lowers to, yet the span must
        // cover the whole letter.
        QTest::newRow("dotted capital matched by i") << "aİb" << "i" << "1+1";
        QTest::newRow("dotted capital at the end") << "xİ" << "İ" << "1+1";
        // The word is 8 units long as written but 9 when lowered; both spans must report 8.
        QTest::newRow("whole word with dotted capital") << "İSTANBUL ve İstanbul" << "İstanbul" << "0+8,12+8";
        QTest::newRow("capital sharp s") << "STRAẞE Straße" << "straße" << "0+6,7+6";
        // The ligature is one unit and is matched as such, not spelled out as three letters.
        QTest::newRow("ligature") << "Oﬃce oﬃce" << "ﬃ" << "1+1,6+1";
        // Both letters are surrogate pairs, so each span is 2 long and the second starts at 3,
        // after the pair and the x.
        QTest::newRow("surrogate pair capital") << "𐐀x𐐨" << "𐐨" << "0+2,3+2";
        // One row per language of the screens.
        QTest::newRow("ar") << "مرحبا بالعالم، العالم جميل" << "العالم" << "7+6,15+6";
        QTest::newRow("de") << "Äpfel und äpfel" << "äPFEL" << "0+5,10+5";
        QTest::newRow("en") << "Meeting notes: MEETING at noon" << "meeting" << "0+7,15+7";
        QTest::newRow("es") << "Él dijo que él vendrá" << "ÉL" << "0+2,12+2";
        QTest::newRow("fr") << "Œuvre et œuvre" << "œuvre" << "0+5,9+5";
        QTest::newRow("ja") << "東京タワーと東京駅" << "東京" << "0+2,6+2";
        QTest::newRow("tr") << "ŞEKER ve şeker, Çay" << "şeker" << "0+5,9+5";
        QTest::newRow("zh") << "笔记和笔记本" << "笔记" << "0+2,3+2";
    }
    void highlightSpans()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const auto spans = NoteText::highlightSpans(text, query);
        QCOMPARE(describe(spans), expected);
        qsizetype end = 0;
        // Whatever the row, spans must be in order, not overlap, not be empty, stay inside the
        // text and not start in the middle of a surrogate pair; end holds where the previous span
        // stopped.
        for (const TextSpan &s : spans) {
            QVERIFY(s.start >= end && s.length > 0 && s.start + s.length <= text.size());
            QVERIFY(!text.at(s.start).isLowSurrogate());
            end = s.start + s.length;
        }
    }

    // The first strong character decides; characters outside the basic plane count as one.
    void strongDirection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // -1 none, 0 left to right, 1 right to left
        QTest::newRow("latin") << "Milk -" << 0;
        QTest::newRow("arabic after digits") << "12 حليب" << 1;
        QTest::newRow("neutral only") << "123 - !" << -1;
        // The Adlam letter is written right to left and comes before the Latin x, so it decides.
        QTest::newRow("adlam, outside the basic plane") << QString::fromUcs4(U"\U0001E900 x") << 1;
        // The reverse case: a left-to-right Gothic letter stands before a Hebrew one.
        QTest::newRow("gothic, outside the basic plane") << QString::fromUcs4(U"\U00010330 \u05D0") << 0;
    }
    void strongDirection()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<bool> rtl = tavrix::NoteHighlightLabel::strongDirectionIsRightToLeft(text);
        // An empty optional means that no strong character was found and is mapped to -1, to fit
        // the integer column.
        QCOMPARE(rtl ? int(*rtl) : -1, expected);
    }

    void tags_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("expected");
        const QString four = QStringLiteral("Plan #one and #two,#three\n#four");
        QTest::newRow("card shows three") << four << 3 << QStringList{"one", "two", "three"};
        QTest::newRow("tile shows two") << four << 2 << QStringList{"one", "two"};
        // A max of -1 sets no limit.
        QTest::newRow("all") << four << -1 << QStringList{"one", "two", "three", "four"};
        // A # without an ASCII letter, digit or underscore after it gives no tag, and the scan
        // carries on to the next one.
        QTest::newRow("non-ASCII letter after #") << "#çay #ok" << 3 << QStringList{"ok"};
        // The tag ends at é, and the rest of the word, _2x, does not start a new one.
        QTest::newRow("stops at non-ASCII") << "#café_2x" << 3 << QStringList{"caf"};
        // A # inside a word starts a tag as well, the hyphen ends it, and of two # in a row the
        // second one counts.
        QTest::newRow("digits and underscore") << "a#b_1-c ##x" << 3 << QStringList{"b_1", "x"};
        QTest::newRow("no word") << "# x #日本 #" << 3 << QStringList{};
    }
    void tags()
    {
        QFETCH(QString, content);
        QFETCH(int, max);
        QFETCH(QStringList, expected);
        QCOMPARE(NoteText::tags(content, max), expected);
        // A held content gives the same, reading only up to its last held tag.
        QCOMPARE(tavrix::NoteContent(content).tags(max), expected);
    }

    // A tag far into a long text is still found; with a max, the scan ends at the last tag it needs.
    void tagsOfLongText()
    {
        // The filler is 12 characters repeated 200000 times, so the first tag starts 2.4 million
        // characters in and the second lies as far again behind it.
        const QString filler = QString(QStringLiteral("plain words ")).repeated(200000);
        const QString content = filler + QStringLiteral("#late ") + filler + QStringLiteral("#later");
        QCOMPARE(NoteText::tags(content, 3), (QStringList{"late", "later"}));
        QCOMPARE(NoteText::tags(content, 1), QStringList{"late"});
        const tavrix::NoteContent held(content);
        // Makes sure that the text is really held compressed, so that the two checks below read
        // tags out of that form.
        QCOMPARE(held.form(), tavrix::NoteContent::Form::Utf8Deflated);
        QCOMPARE(held.tags(3), (QStringList{"late", "later"}));
        QCOMPARE(held.tags(1), QStringList{"late"});
    }

    void preview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << 5 << "";
        QTest::newRow("shorter") << "abc" << 5 << "abc";
        QTest::newRow("exactly") << "abcde" << 5 << "abcde";
        // The max counts the text alone; the ellipsis comes on top, so the result here is 6 units
        // long.
        QTest::newRow("cut") << "abcdef" << 5 << "abcde…";
        // Cutting at 5 would split the pair at units 4 and 5 counted from 0, so the cut moves back
        // to 4.
        QTest::newRow("no half surrogate pair") << "abcd𐐀x" << 5 << "abcd…";
        // Three letters and the pair make exactly 5 units, so the pair stays and only the x is
        // cut.
        QTest::newRow("pair kept whole") << "abc𐐀x" << 5 << "abc𐐀…";
    }
    void preview()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(NoteText::preview(text, max), expected);
        QCOMPARE(NoteText::preview(tavrix::NoteContent(text), max), expected);
    }

    void readingMinutes_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("minutes");
        // Joins the words with three white space characters, which must count as one gap and not
        // add empty words.
        auto words = [](int n) { return QStringList(n, QStringLiteral("word")).join(QStringLiteral(" \n\t")); };
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("blank") << " \n " << 1;
        QTest::newRow("200 words") << words(200) << 1;
        // Each started 200 words count as a minute, and even an empty text takes one: 200 words
        // give 1, 201 give 2 and 401 give 3.
        QTest::newRow("201 words") << words(201) << 2;
        QTest::newRow("400 words with padding") << ("  " + words(400) + "\n") << 2;
        QTest::newRow("401 words") << words(401) << 3;
        // Runs of ASCII white space split; a no-break space trims at the ends but joins inside.
        QTest::newRow("no-break space joins") << (QStringLiteral("\u00A0") + QStringList(201, QStringLiteral("w")).join(QChar(0xA0))) << 1;
        QTest::newRow("vertical tab and form feed split") << QStringList(201, QStringLiteral("w")).join(QStringLiteral("\v\f")) << 2;
    }
    void readingMinutes()
    {
        QFETCH(QString, content);
        QFETCH(int, minutes);
        QCOMPARE(NoteText::readingMinutes(content), minutes);
    }

    void relativeDate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("tile");
        // 09:05:07 UTC is 18:05 in Tokyo.
        QTest::newRow("in the future") << "en" << qint64(-3600) << "Just now" << "Just now";
        QTest::newRow("59 s") << "en" << qint64(59) << "Just now" << "Just now";
        QTest::newRow("60 s") << "en" << qint64(60) << "1 min ago" << "1 min ago";
        // Minutes are cut, not rounded: 3599 seconds are still 59 minutes.
        QTest::newRow("59 min 59 s") << "en" << qint64(3599) << "59 mins ago" << "59 mins ago";
        // From an hour up to a day the local clock time is shown: 18:05 less 61 minutes is 17:04.
        QTest::newRow("61 min") << "en" << qint64(61 * 60) << "17:04" << "17:04";
        // This falls on the previous calendar day, but the elapsed time decides, so it is still
        // shown as a clock time.
        QTest::newRow("23 h 59 min") << "en" << qint64(86340) << "18:06" << "18:06";
        QTest::newRow("1 day") << "en" << qint64(86400) << "1 day ago" << "1 day ago";
        // Whole days are cut as well: 6 days and 23 hours count as 6.
        QTest::newRow("6 days 23 h") << "en" << qint64(6 * 86400 + 82800) << "6 days ago" << "6 days ago";
        // Eight days before 14 December is the 6th; only the card adds the year.
        QTest::newRow("8 days") << "en" << qint64(8 * 86400) << "6 Dec 2026" << "6 Dec";
        QTest::newRow("de 8 days") << "de" << qint64(8 * 86400) << "6 Dez. 2026" << "6 Dez.";
        // 16:05 in Arabic digits, so the language sets the digits as well as the words.
        QTest::newRow("ar 2 h") << "ar" << qint64(7200) << "١٦:٠٥" << "١٦:٠٥";
        QTest::newRow("ja 3 days") << "ja" << qint64(3 * 86400) << "3日前" << "3日前";
    }
    void relativeDate()
    {
        QFETCH(QString, language);
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, card);
        QFETCH(QString, tile);
        const S s(language);
        QCOMPARE(NoteText::relativeDate(before(secondsAgo), now(), s, NoteText::DateStyle::Card), card);
        QCOMPARE(NoteText::relativeDate(before(secondsAgo), now(), s, NoteText::DateStyle::Tile), tile);
    }

    void gridColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // Each limit belongs to the smaller count: 4 columns need more than 1400, 3 more than 1000
        // and 2 more than 600.
        QTest::newRow("1401") << 1401.0 << 4;
        QTest::newRow("1400") << 1400.0 << 3;
        QTest::newRow("1000.5") << 1000.5 << 3;
        QTest::newRow("1000") << 1000.0 << 2;
        QTest::newRow("601") << 601.0 << 2;
        QTest::newRow("600") << 600.0 << 1;
        QTest::newRow("0") << 0.0 << 1;
    }
    void gridColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(NoteText::gridColumns(width), columns);
    }

    void colours()
    {
        const QColor primary(0x5B, 0x4B, 0xEA);
        QCOMPARE(NoteText::accentColor(QStringLiteral("work"), primary), QColor(0x25, 0x63, 0xEB));
        // Only built-in categories have a colour of their own.
        QCOMPARE(NoteText::accentColor(QStringLiteral("server-made-7"), primary), primary);
        QCOMPARE(NoteText::accentColor(std::nullopt, primary), primary);

        // Neither expected colour below is this one, so a result that fell back to the surface
        // would show.
        const QColor surface(0x10, 0x20, 0x30);
        const QColor darkRed = NoteText::background(QStringLiteral("red"), true, surface);
        QCOMPARE(darkRed.rgb(), QColor(0x5C, 0x1A, 0x1A).rgb());
        // The opacity is checked apart from the colour, since rgb() leaves it out; 0.42 of 255
        // rounds to 107.
        QCOMPARE(darkRed.alpha(), qRound(0.42 * 255));
        const QColor lightDefault = NoteText::background(std::nullopt, false, surface);
        QCOMPARE(lightDefault.rgb(), QColor(Qt::white).rgb());
        QCOMPARE(lightDefault.alpha(), qRound(0.30 * 255));
    }

    void pending()
    {
        // Only ids below zero are pending; zero itself is not.
        QVERIFY(NoteText::isPending(-1700000000000));
        QVERIFY(!NoteText::isPending(0));
        QVERIFY(!NoteText::isPending(42));
    }

    // User content takes the direction of its first letter; text without letters that of the interface.
    void labelDirection_data()
    {
        QTest::addColumn<bool>("interfaceRtl");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("textRtl");
        QTest::newRow("English in Arabic") << true << QStringLiteral("Milk -") << false;
        // The signs in front have no direction and are skipped, so the c of card decides.
        QTest::newRow("English after signs") << true << QStringLiteral("- .card 42") << false;
        QTest::newRow("Arabic in English") << false << QStringLiteral("«حليب» milk") << true;
        QTest::newRow("digits follow Arabic") << true << QStringLiteral("12:30 -") << true;
        QTest::newRow("digits follow English") << false << QStringLiteral("12:30 -") << false;
        QTest::newRow("Hebrew") << false << QStringLiteral("שלום") << true;
    }
    void labelDirection()
    {
        QFETCH(bool, interfaceRtl);
        QFETCH(QString, text);
        QFETCH(bool, textRtl);
        QQuickWindow window;
        window.resize(300, 60);
        // The content item is the label's parent and deletes it together with the window.
        auto *label = new tavrix::NoteHighlightLabel(window.contentItem());
        label->setWidth(300);
        QFont font(QStringLiteral("Noto Sans"));
        font.setPixelSize(16);
        label->setFont(font);
        label->setColor(Qt::black);
        label->setRightToLeft(interfaceRtl);
        label->setText(text);
        QCOMPARE(label->textRightToLeft(), textRtl);
        // Aligned to the start of its own direction: ink only in that half.
        label->setHeight(label->implicitHeight());
        // Black text on white lets the loop below tell ink from background by brightness alone.
        window.setColor(Qt::white);
        window.show();
        // The window has to be on screen before its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grabWindow();
        // The halves are taken from the width of the picture, so a scaled display does not shift
        // the middle.
        int left = 0, right = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128)
                    ++(x < shot.width() / 2 ? left : right);
        // Ink is required on the expected side as well as ruled out on the other, so a label that
        // paints nothing fails too.
        QVERIFY2((textRtl ? right : left) > 0 && (textRtl ? left : right) == 0,
                 qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));
    }

    // A label made in QML is laid out once, when its properties are all set (a card made at each keystroke of
    // a search shapes its text once, not once per property), and answers as one set in C++ does.
    void labelFromQmlLaidOutOnce()
    {
        QQmlEngine engine;
        // The folder in the resources where the engine looks for the module's files.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Sums such as 16 + 0 make these properties bindings that are evaluated, not plain
        // literals, so the values arrive while the object is being completed.
        component.setData(R"(
import QtQuick
import TavrixNotes
HighlightLabel {
    property string word: "short"
    width: 300
    font.pixelSize: 16 + 0
    color: Qt.rgba(0, 0, 0, 1)
    highlightColor: Qt.rgba(0, 1, 0, 1)
    highlightTextColor: Qt.rgba(1, 1, 1, 1)
    maximumLineCount: 1 + 1
    lineHeight: 1.2 + 0
    text: ("Short words wrap here ").repeat(20) + word.toUpperCase()
    query: word
}
)", QUrl(QStringLiteral("qrc:/test/Label.qml")));
        // Creation is split in two so that the spy can be attached before the object is completed;
        // a layout done in completeCreate would otherwise go unseen.
        QObject *object = component.beginCreate(engine.rootContext());
        QVERIFY2(object, qPrintable(component.errorString()));
        // The caller owns the created object. Declared after the engine and the component, it is
        // destroyed before them.
        std::unique_ptr<QObject> owned(object);
        QSignalSpy laidOut(object, SIGNAL(laidOut()));
        component.completeCreate();
        QCOMPARE(laidOut.size(), 1);
        auto *label = qobject_cast<tavrix::NoteHighlightLabel *>(object);
        QVERIFY(label);
        QCOMPARE(label->lineCount(), 2);
        QVERIFY(label->truncated());
        // Matches are counted in the whole text, not just in the two lines shown: one in each of
        // the 20 repeats and one in the final SHORT.
        QCOMPARE(label->matchCount(), 21);
        QVERIFY(label->implicitHeight() > 0);
        // Later changes lay it out again at once.
        label->setQuery(QStringLiteral("wrap"));
        // The signal has to arrive inside the setter, as no event loop runs in between.
        QCOMPARE(laidOut.size(), 2);
        QCOMPARE(label->matchCount(), 20);
    }

    // The label wraps, cuts and paints the matches on the highlight colour.
    void label()
    {
        QQuickWindow window;
        window.resize(300, 200);
        auto *label = new tavrix::NoteHighlightLabel(window.contentItem());
        label->setWidth(300);
        QFont font(QStringLiteral("Noto Sans"));
        font.setPixelSize(16);
        label->setFont(font);
        label->setColor(Qt::black);
        // Unlike the black text, the white highlighted text and the background, so a pixel of
        // exactly this colour comes from a highlight.
        const QColor mark(0x12, 0xE0, 0x7A);
        label->setHighlightColor(mark);
        label->setHighlightTextColor(Qt::white);
        label->setMaximumLineCount(2);
        // The dotted capitals before the match grow when lowered, so the match has to be mapped
        // back to its place.
        label->setText(QStringLiteral("İİ short"));
        label->setQuery(QStringLiteral("short"));
        QCOMPARE(label->lineCount(), 1);
        QVERIFY(!label->truncated());
        QCOMPARE(label->matchCount(), 1);
        // The height of a single line is the measure for the cut text below.
        const qreal oneLine = label->implicitHeight();
        QVERIFY(oneLine > 0);

        label->setText(QString(QStringLiteral("Short words wrap here ")).repeated(20) + QStringLiteral("SHORT"));
        QCOMPARE(label->lineCount(), 2);
        QVERIFY(label->truncated());
        QCOMPARE(label->matchCount(), 21);
        // Cut text takes up the lines it shows, not those it would need.
        QCOMPARE(label->implicitHeight(), 2 * oneLine);

        // Zero lifts the limit, so the same text takes all its lines and is no longer cut.
        label->setMaximumLineCount(0);
        QVERIFY(label->lineCount() > 2);
        QVERIFY(!label->truncated());
        label->setMaximumLineCount(2);

        label->setHeight(label->implicitHeight());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage marked = window.grabWindow();
        // Shows that the highlight is painted at all, which gives the count of zero below its
        // meaning.
        QVERIFY(countPixels(marked, mark) > 200);
        label->setQuery(QString());
        // The change reaches the screen with a later frame, so the picture is taken again until
        // the colour is gone or the time runs out.
        QTRY_COMPARE(countPixels(window.grabWindow(), mark), 0);
    }
};

// Windows and fonts need a GUI application, which this main sets up.
QTEST_MAIN(TestNoteText)
#include "test_note_text_qml.moc"
