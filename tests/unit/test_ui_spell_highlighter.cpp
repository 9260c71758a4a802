#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "services/spell_checker.h"
#include "test_support.h"
#include "ui/editor/spell_highlighter.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace tavrix;

namespace {

void writeDictionary(const QString &dir, const QString &name, const QStringList &words)
{
    QFile aff(dir + u'/' + name + u".aff"_qs);
    QVERIFY(aff.open(QIODevice::WriteOnly));
    aff.write("SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n");
    QFile dic(dir + u'/' + name + u".dic"_qs);
    QVERIFY(dic.open(QIODevice::WriteOnly));
    dic.write(QByteArray::number(words.size()) + '\n' + words.join(u'\n').toUtf8() + '\n');
}

const QStringList kWords{u"the"_qs, u"note"_qs, u"is"_qs, u"here"_qs, u"see"_qs, u"and"_qs, u"code"_qs,
                         u"run"_qs, u"word"_qs, u"a"_qs, u"link"_qs, u"with"_qs};
const QStringList kGermanWords{u"die"_qs, u"Notiz"_qs, u"ist"_qs, u"hier"_qs, u"und"_qs, u"der"_qs,
                               u"Code"_qs, u"mit"_qs, u"einem"_qs, u"Link"_qs, u"siehe"_qs, u"Wort"_qs};
const QString kEnglish = u"the note is here and the code with a link see the wrng word"_qs;
const QString kGerman = u"die Notiz ist hier und der Code mit einem Link siehe das Wort"_qs;

// A TextEdit of `text` made by QML (its document is a QQuickTextDocument, as in the editor).
std::unique_ptr<QObject> textEdit(QQmlEngine &engine, const QString &text)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextEdit { }", QUrl());
    std::unique_ptr<QObject> edit(component.create());
    if (edit)
        edit->setProperty("text", text);
    return edit;
}

QTextDocument &documentOf(QObject *edit)
{
    return *edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
}

// The underlined words of the document, in order: what the layout of each block draws underlined.
QStringList underlined(const QTextDocument &doc)
{
    QStringList words;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange &r : b.layout()->formats()) {
            if (r.format.fontUnderline())
                words.append(b.text().mid(r.start, r.length));
        }
    }
    return words;
}

} // namespace

class TestUiSpellHighlighter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dictionaries;

private slots:
    void initTestCase()
    {
        writeDictionary(m_dictionaries.path(), u"en_US"_qs, kWords);
        writeDictionary(m_dictionaries.path(), u"de_DE"_qs, kGermanWords);
        qputenv("TAVRIX_HUNSPELL_DIR", QFile::encodeName(m_dictionaries.path()));
    }

    void init() { SpellDictionaries::reset(); }

    void marksExactlyTheMisspeltWords()
    {
        QTextDocument doc;
        doc.setPlainText(u"the nte is here\n"
                         "see https://exmple.org/wrng and `cdoe span` run\n"
                         "```\n"
                         "code insde the fence\n"
                         "```\n"
                         "a wrd with 2nd and wrd2 and snake_wrd\n"
                         "    indented cdoe\n"
                         "link [lnk](www.exmple.org)"_qs);
        SpellingHighlighter highlighter(&doc);
        highlighter.setChecker(SpellDictionaries::loadNow(u"en"_qs));
        QCOMPARE(underlined(doc), (QStringList{u"nte"_qs, u"wrd"_qs, u"lnk"_qs}));
    }

    void aKeystrokeRechecksItsBlock()
    {
        QTextDocument doc;
        doc.setPlainText(u"the note\nsee here\nrun code"_qs);
        doc.documentLayout();  // a document tells of its changes once it has a layout (as under a view)
        SpellingHighlighter highlighter(&doc);
        highlighter.setChecker(SpellDictionaries::loadNow(u"en"_qs));
        QCOMPARE(underlined(doc), QStringList());
        // The highlighter's own first pass (a posted event) has run, as in the editor.
        QCoreApplication::processEvents();

        QTextCursor cursor(doc.findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(u" wrng"_qs);
        QCOMPARE(underlined(doc), QStringList{u"wrng"_qs});
        // Fixed: the underline goes.
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 2);
        cursor.insertText(u"o"_qs);  // "wrong" is not known either
        QCOMPARE(underlined(doc), QStringList{u"wrong"_qs});
        cursor.movePosition(QTextCursor::StartOfWord);
        cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        cursor.insertText(u"word"_qs);
        QCOMPARE(underlined(doc), QStringList());

        // A fence opened above takes the underline off what is now code, closing it puts it back.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(u"\nrnu"_qs);
        QCOMPARE(underlined(doc), QStringList{u"rnu"_qs});
        QTextCursor top(doc.findBlockByNumber(1));
        top.insertText(u"```\n"_qs);
        QCOMPARE(underlined(doc), QStringList());
        top.movePosition(QTextCursor::End);
        top.insertText(u"\n```\nnte"_qs);
        QCOMPARE(underlined(doc), QStringList{u"nte"_qs});
    }

    void editorElement()
    {
        test::TempProfile profile;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextEdit { text: \"the nte is here\\nsee wrd\" }", QUrl());
        std::unique_ptr<QObject> edit(component.create());
        QVERIFY2(edit, qPrintable(component.errorString()));
        auto *document = edit->property("textDocument").value<QQuickTextDocument *>();
        QVERIFY(document);
        QTextDocument &doc = *document->textDocument();

        SpellHighlighter spelling;
        spelling.setDocument(document);
        spelling.setLanguage(u"en"_qs);
        QTRY_VERIFY(spelling.isReady());  // loaded in the background
        QCOMPARE(underlined(doc), (QStringList{u"nte"_qs, u"wrd"_qs}));

        // The word under a position, from its start to its end.
        QVERIFY(spelling.misspeltWordAt(1).isEmpty());  // "the"
        for (int position : {4, 5, 7}) {
            const QVariantMap word = spelling.misspeltWordAt(position);
            QCOMPARE(word.value(u"word"_qs).toString(), u"nte"_qs);
            QCOMPARE(word.value(u"start"_qs).toInt(), 4);
            QCOMPARE(word.value(u"length"_qs).toInt(), 3);
        }
        QVERIFY(spelling.suggestions(u"nte"_qs).contains(u"note"_qs));

        spelling.replace(4, 3, u"note"_qs);
        QCOMPARE(edit->property("text").toString(), u"the note is here\nsee wrd"_qs);
        QCOMPARE(underlined(doc), QStringList{u"wrd"_qs});

        QVERIFY(spelling.addToDictionary(u"wrd"_qs));
        QCOMPARE(underlined(doc), QStringList());
        QVERIFY(SpellChecker::personalWords().contains(u"wrd"_qs));

        // Switched off: no underline; on again: back.
        edit->setProperty("text", u"nte"_qs);
        QCOMPARE(underlined(doc), QStringList{u"nte"_qs});
        spelling.setEnabled(false);
        QCOMPARE(underlined(doc), QStringList());
        spelling.setEnabled(true);
        QCOMPARE(underlined(doc), QStringList{u"nte"_qs});

        // A language without a dictionary: nothing is underlined.
        spelling.setLanguage(u"ja"_qs);
        QVERIFY(!spelling.isReady());
        QTest::qWait(50);
        QCOMPARE(underlined(doc), QStringList());
    }

    // An English note under a German application is checked in English. The language is guessed again
    // when the text is replaced, or once enough of it has changed and typing pauses, not for a few keys.
    void checksTheNoteInItsLanguage()
    {
        test::TempProfile profile;
        QQmlEngine engine;
        auto edit = textEdit(engine, kEnglish);
        QVERIFY(edit);
        QTextDocument &doc = documentOf(edit.get());
        SpellHighlighter spelling;
        spelling.setGuessDelay(0);
        spelling.setDocument(edit->property("textDocument").value<QQuickTextDocument *>());
        spelling.setLanguage(u"de"_qs);
        QTRY_VERIFY(spelling.isReady());
        QCOMPARE(spelling.checkedLanguage(), u"en"_qs);
        QCOMPARE(underlined(doc), QStringList{u"wrng"_qs});

        // Another note opened in the same editor: guessed at once, its text never underlined in English.
        edit->setProperty("text", kGerman);
        QCOMPARE(spelling.checkedLanguage(), u"de"_qs);
        QVERIFY(spelling.isReady());
        QCOMPARE(underlined(doc), QStringList{u"das"_qs});

        // A short German note (six words): English typed after it is underlined until enough of it is there,
        // though a guess would already say English.
        edit->setProperty("text", u"die Notiz ist hier und der"_qs);
        QCOMPARE(spelling.checkedLanguage(), u"de"_qs);
        QTextCursor cursor(&doc);
        cursor.movePosition(QTextCursor::End);
        for (const QChar c : u" the note is here and the code"_qs)  // 30 keys
            cursor.insertText(QString(c));
        QTest::qWait(50);
        QCOMPARE(spelling.checkedLanguage(), u"de"_qs);
        QCOMPARE(underlined(doc).size(), 7);
        for (const QChar c : u" with a link see"_qs)
            cursor.insertText(QString(c));
        QTRY_COMPARE(spelling.checkedLanguage(), u"en"_qs);
        QTRY_VERIFY(spelling.isReady());
        QCOMPARE(underlined(doc), (QStringList{u"die"_qs, u"Notiz"_qs, u"ist"_qs, u"hier"_qs, u"und"_qs, u"der"_qs}));

        // Too short to tell: the application's language.
        edit->setProperty("text", u"the nte"_qs);
        QTRY_COMPARE(spelling.checkedLanguage(), u"de"_qs);
    }

    // The language chosen for a note is kept on the device and read by the next editor of that note; a word
    // added to the dictionary is known in every language.
    void aChosenLanguageIsKeptForTheNote()
    {
        test::TempProfile profile;
        QQmlEngine engine;
        auto edit = textEdit(engine, kEnglish);
        QVERIFY(edit);
        QTextDocument &doc = documentOf(edit.get());
        SpellHighlighter spelling;
        spelling.setNoteId(7);
        spelling.setDocument(edit->property("textDocument").value<QQuickTextDocument *>());
        spelling.setLanguage(u"de"_qs);
        QTRY_VERIFY(spelling.isReady());
        QCOMPARE(spelling.checkedLanguage(), u"en"_qs);
        QVERIFY(spelling.addToDictionary(u"wrng"_qs));
        QCOMPARE(underlined(doc), QStringList());

        QVERIFY(spelling.chooseLanguage(u"de"_qs));
        QCOMPARE(spelling.chosenLanguage(), u"de"_qs);
        QTRY_VERIFY(spelling.isReady());
        QCOMPARE(spelling.checkedLanguage(), u"de"_qs);
        QCOMPARE(underlined(doc), (QStringList{u"the"_qs, u"note"_qs, u"is"_qs, u"here"_qs, u"and"_qs, u"the"_qs,
                                               u"code"_qs, u"with"_qs, u"a"_qs, u"link"_qs, u"see"_qs, u"the"_qs,
                                               u"word"_qs}));
        // Not re-guessed while chosen, whatever is typed.
        edit->setProperty("text", kEnglish);
        QTest::qWait(50);
        QCOMPARE(spelling.checkedLanguage(), u"de"_qs);

        auto other = textEdit(engine, kEnglish);
        SpellHighlighter again;
        again.setNoteId(7);
        again.setDocument(other->property("textDocument").value<QQuickTextDocument *>());
        again.setLanguage(u"en"_qs);
        QCOMPARE(again.chosenLanguage(), u"de"_qs);
        QTRY_VERIFY(again.isReady());
        QCOMPARE(again.checkedLanguage(), u"de"_qs);
        again.setNoteId(8);  // another note: guessed
        QCOMPARE(again.chosenLanguage(), QString());
        QTRY_COMPARE(again.checkedLanguage(), u"en"_qs);

        QVERIFY(spelling.chooseLanguage(QString()));
        QTRY_COMPARE(spelling.checkedLanguage(), u"en"_qs);
        QVERIFY(!Store::instance().read(QString::fromLatin1(SpellHighlighter::kBox), u"7"_qs).isString());

        // The menu's choices: the application's languages with a dictionary, by their own names.
        QStringList available = spelling.languages();
        available.sort();
        QCOMPARE(available, (QStringList{u"de"_qs, u"en"_qs}));
        QCOMPARE(spelling.languageName(u"de"_qs), u"Deutsch"_qs);
    }

    // With the system's dictionaries: a few lines of each language are told apart, whatever the
    // application's language.
    void guessesTheLanguageWithTheSystemsDictionaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << u"Remember to call the plumber tomorrow morning about the leaking kitchen tap and buy milk"_qs
                            << u"de"_qs << u"en"_qs;
        QTest::newRow("de") << u"Morgen früh den Klempner anrufen wegen des tropfenden Wasserhahns in der Küche und Milch kaufen"_qs
                            << u"en"_qs << u"de"_qs;
        QTest::newRow("fr") << u"Demain matin appeler le plombier pour le robinet de la cuisine qui fuit et acheter du lait"_qs
                            << u"es"_qs << u"fr"_qs;
        QTest::newRow("es") << u"Mañana por la mañana llamar al fontanero por el grifo de la cocina que gotea y comprar leche"_qs
                            << u"fr"_qs << u"es"_qs;
        QTest::newRow("tr") << u"Yarın sabah mutfaktaki damlayan musluk için tesisatçıyı ara ve markete gidip süt al"_qs
                            << u"en"_qs << u"tr"_qs;
        QTest::newRow("ar") << u"تذكر الاتصال بالسباك صباح الغد بشأن صنبور المطبخ وشراء الحليب"_qs << u"en"_qs << u"ar"_qs;
        QTest::newRow("ja") << u"明日の朝、台所の蛇口のことで配管工に電話して、牛乳を買うこと"_qs << u"de"_qs << u"ja"_qs;
        QTest::newRow("zh") << u"明天早上给水管工打电话，说厨房水龙头漏水的事，还要买牛奶"_qs << u"de"_qs << u"zh"_qs;
        QTest::newRow("short") << u"Hello world"_qs << u"de"_qs << u"de"_qs;
        QTest::newRow("short japanese") << u"買い物"_qs << u"en"_qs << u"ja"_qs;
        QTest::newRow("english under japanese") << u"Remember to call the plumber tomorrow about the tap"_qs
                                                << u"ja"_qs << u"en"_qs;
    }

    void guessesTheLanguageWithTheSystemsDictionaries()
    {
        QFETCH(QString, text);
        QFETCH(QString, app);
        QFETCH(QString, expected);
        const QString system = u"/usr/share/hunspell"_qs;
        for (const char *code : {"de", "en", "es", "fr", "tr", "ar"})
            if (SpellChecker::dictionaryFor(QString::fromLatin1(code), system).isEmpty())
                QSKIP("the system's dictionaries are not installed (scripts/setup)");
        test::TempProfile profile;
        qputenv("TAVRIX_HUNSPELL_DIR", QFile::encodeName(system));
        const auto restore = qScopeGuard([this] {
            qputenv("TAVRIX_HUNSPELL_DIR", QFile::encodeName(m_dictionaries.path()));
            SpellDictionaries::reset();
        });
        QQmlEngine engine;
        auto edit = textEdit(engine, text);
        QVERIFY(edit);
        SpellHighlighter spelling;
        spelling.setLanguage(app);
        spelling.setDocument(edit->property("textDocument").value<QQuickTextDocument *>());
        // Loading the dictionaries (Turkish's is large) takes a while in a sanitized build.
        QTRY_COMPARE_WITH_TIMEOUT(spelling.checkedLanguage(), expected, 60000);
    }

    // The underline is drawn by Qt Quick's text nodes (they leave a wave out): a line of the text's pixels
    // under the misspelt word, none under the word spelt right.
    void underlineIsDrawn()
    {
        test::TempProfile profile;
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nWindow { width: 300; height: 80; color: \"white\"; visible: true\n"
                          "property alias edit: edit\n"
                          "TextEdit { id: edit; x: 10; y: 10; color: \"black\"; font.pixelSize: 24; text: \"the nte\" } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *edit = root->property("edit").value<QQuickItem *>();
        SpellHighlighter spelling;
        spelling.setDocument(edit->property("textDocument").value<QQuickTextDocument *>());
        spelling.setLanguage(u"en"_qs);
        QTRY_VERIFY(spelling.isReady());
        QVERIFY(QTest::qWaitForWindowExposed(window));

        auto rectAt = [edit](int position) {
            QRectF r;
            QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, position));
            return edit->mapRectToScene(r);
        };
        // The longest run of dark pixels in a row of the lower part of each word's line box.
        auto underlineRun = [](const QImage &image, const QRectF &from, const QRectF &to) {
            int best = 0;
            for (int y = int(from.top() + from.height() * 0.75); y <= int(from.bottom()) + 3 && y < image.height(); ++y) {
                int run = 0;
                for (int x = int(from.left()) + 1; x < int(to.left()) - 1; ++x) {
                    run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
                    best = std::max(best, run);
                }
            }
            return best;
        };
        const QRectF misspelt = rectAt(4), misspeltEnd = rectAt(7);
        const QRectF right = rectAt(0), rightEnd = rectAt(3);
        QImage image;
        QTRY_VERIFY((image = window->grabWindow(), underlineRun(image, right, rightEnd) > 0));  // the text is drawn
        // Across the whole word under "nte"; under "the" only the glyphs' own short strokes.
        QVERIFY2(underlineRun(image, misspelt, misspeltEnd) >= int(misspeltEnd.left() - misspelt.left()) - 4,
                 qPrintable(QString::number(underlineRun(image, misspelt, misspeltEnd))));
        QVERIFY(underlineRun(image, right, rightEnd) < int(rightEnd.left() - right.left()) / 2);
    }
};

QTEST_MAIN(TestUiSpellHighlighter)
#include "test_ui_spell_highlighter.moc"
