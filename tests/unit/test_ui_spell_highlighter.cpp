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
