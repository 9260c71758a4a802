// The editor's printing, to a PDF file through QPrinter as the print dialog's printer would: the note as the
// editor holds it (its record from the stand-in server with the editor's title and text), the header in the
// screens' language, a long note over several pages. The text is read back out of the PDF (its content
// streams, decoded through the fonts' ToUnicode maps).
#include "notes_fixtures.h"
#include "l10n/app_strings.h"
#include "l10n/category_names.h"
#include "state/notes_controller.h"
#include "ui/editor/note_printer.h"

#include "dev_server.h"
#include "test_support.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;
using namespace Qt::StringLiterals;

namespace {

// The streams of a PDF, Flate ones inflated.
QList<QByteArray> pdfStreams(const QByteArray &pdf)
{
    QList<QByteArray> out;
    static const QRegularExpression stream(uR"(<<([^>]*(?:>[^>][^>]*)*)>>\s*stream\r?\n)"_s);
    qsizetype at = 0;
    const QString text = QString::fromLatin1(pdf);
    while (true) {
        const auto m = stream.match(text, at);
        if (!m.hasMatch())
            break;
        const qsizetype start = m.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        QByteArray data = pdf.mid(start, end - start);
        if (m.captured(1).contains(u"/FlateDecode"_s)) {
            // qUncompress wants the size first (a hint: it grows its buffer when short).
            const quint32 hint = quint32(data.size()) * 8 + 64;
            QByteArray framed(4, '\0');
            for (int i = 0; i < 4; ++i)
                framed[i] = char((hint >> (24 - 8 * i)) & 0xFF);
            data = qUncompress(framed + data);
        }
        out << data;
        at = end;
    }
    return out;
}

// Glyph to text of each ToUnicode map (bfchar and bfrange entries, both forms of the range).
QList<QHash<uint, QString>> toUnicodeMaps(const QList<QByteArray> &streams)
{
    auto hexText = [](const QString &hex) {
        QString s;
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
            s += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
        return s;
    };
    QList<QHash<uint, QString>> maps;
    static const QRegularExpression chars(uR"(<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>)"_s);
    static const QRegularExpression range(uR"(<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(\[[^\]]*\]|<[0-9A-Fa-f]+>))"_s);
    static const QRegularExpression hexes(uR"(<([0-9A-Fa-f]+)>)"_s);
    for (const QByteArray &s : streams) {
        if (!s.contains("begincmap"))
            continue;
        QHash<uint, QString> map;
        const QString cmap = QString::fromLatin1(s);
        for (qsizetype at = cmap.indexOf(u"beginbfchar"_s); at >= 0; at = cmap.indexOf(u"beginbfchar"_s, at + 1)) {
            const QString block = cmap.mid(at, cmap.indexOf(u"endbfchar"_s, at) - at);
            for (auto it = chars.globalMatch(block); it.hasNext();) {
                const auto m = it.next();
                map.insert(m.captured(1).toUInt(nullptr, 16), hexText(m.captured(2)));
            }
        }
        for (qsizetype at = cmap.indexOf(u"beginbfrange"_s); at >= 0; at = cmap.indexOf(u"beginbfrange"_s, at + 1)) {
            const QString block = cmap.mid(at, cmap.indexOf(u"endbfrange"_s, at) - at);
            for (auto it = range.globalMatch(block); it.hasNext();) {
                const auto m = it.next();
                const uint first = m.captured(1).toUInt(nullptr, 16);
                const uint last = m.captured(2).toUInt(nullptr, 16);
                const QString target = m.captured(3);
                if (target.startsWith(u'[')) {
                    uint g = first;
                    for (auto h = hexes.globalMatch(target); h.hasNext() && g <= last; ++g)
                        map.insert(g, hexText(h.next().captured(1)));
                } else {
                    const QString base = hexText(target.mid(1, target.size() - 2));
                    for (uint g = first; g <= last && !base.isEmpty(); ++g) {
                        QString t = base;
                        t.back() = QChar(char16_t(base.back().unicode() + (g - first)));
                        map.insert(g, t);
                    }
                }
            }
        }
        maps << map;
    }
    return maps;
}

// Spaces and tabs share a glyph in the fonts' maps: words are compared without them.
QString withoutSpace(QString s)
{
    static const QRegularExpression space(uR"(\s)"_s);
    return s.remove(space);
}

struct PdfText
{
    int pages = 0;
    // The glyphs of the pages' text read through each font's map in turn: the words of that font, in
    // order, white space left out (a map that is not the font's gives noise, never the words).
    QStringList readings;

    bool has(const QString &words) const
    {
        const QString wanted = withoutSpace(words);
        for (const QString &r : readings)
            if (r.contains(wanted))
                return true;
        return false;
    }
};

PdfText readPdf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pdf = f.readAll();
    PdfText out;
    out.pages = int(QString::fromLatin1(pdf).count(QRegularExpression(uR"(/Type\s*/Page(?![s\w]))"_s)));
    const QList<QByteArray> streams = pdfStreams(pdf);
    static const QRegularExpression shown(uR"(<([0-9A-Fa-f]+)>\s*Tj)"_s);
    QStringList glyphRuns;
    for (const QByteArray &s : streams)
        if (s.contains("Tj"))
            for (auto it = shown.globalMatch(QString::fromLatin1(s)); it.hasNext();)
                glyphRuns << it.next().captured(1);
    for (const auto &map : toUnicodeMaps(streams)) {
        QString reading;
        for (const QString &run : glyphRuns)
            for (qsizetype i = 0; i + 4 <= run.size(); i += 4)
                reading += map.value(run.mid(i, 4).toUInt(nullptr, 16));
        out.readings << withoutSpace(reading);
    }
    return out;
}

} // namespace

class TestNotePrinter : public QObject
{
    Q_OBJECT

    test::DevServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    // What the editor shows is printed, not the saved text; the rest of the header is the note's record, in
    // the screens' language.
    void printsTheEditorsTextInTheAppLanguage()
    {
        const auto ada = m_server.createUser(u"ada"_s);
        test::SignedInNotes d(m_server, ada);
        test::await(d.notes.loadCategories());
        QVERIFY(!d.notes.categories().isEmpty());
        const NoteCategory category = d.notes.categories().first();
        Note saved = test::draft(u"Saved title"_s, u"Saved words only"_s);
        saved.dueDate = *DateTime::parse(u"2030-04-02T09:30:00Z");
        saved.categoryId = category.id;
        const auto added = test::await(d.notes.addNote(saved));
        QVERIFY(added);

        S::setLanguage(u"de"_s);
        const auto english = qScopeGuard([] { S::setLanguage(u"en"_s); });
        NotePrinter printer;
        printer.setNotesController(&d.notes);
        const Note note = printer.noteFor(QVariant::fromValue(added->id), u"Zahnarzt"_s, u"Karte **mitnehmen** bitte"_s);
        QCOMPARE(note.dueDate, saved.dueDate);

        QTemporaryDir dir;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.filePath(u"note.pdf"_s));
        QVERIFY(printer.printTo(pdf, note));
        const PdfText text = readPdf(dir.filePath(u"note.pdf"_s));
        QCOMPARE(text.pages, 1);
        QVERIFY2(text.has(u"Zahnarzt"_s), qPrintable(text.readings.join(u'\n')));
        QVERIFY(text.has(u"Karte"_s) && text.has(u"mitnehmen"_s) && text.has(u"bitte"_s));
        QVERIFY(text.has(u"Erstellt"_s) && text.has(u"Fällig 2030-04-02"_s));
        QVERIFY(text.has(u"Kategorie "_s + localizedCategoryName(S(u"de"_s), category.id, category.name)));
        QVERIFY(!text.has(u"Created"_s) && !text.has(u"Saved"_s));
    }

    // A note the editor has not saved yet prints too; a long one goes on over pages.
    void newAndLongNotes()
    {
        NotePrinter printer;
        QString content;
        for (int i = 1; i <= 150; ++i)
            content += u"Line %1 of the list\n\n"_s.arg(i);
        const Note note = printer.noteFor(QVariant(), u"Packing list"_s, content);
        QCOMPARE(note.id, 0);
        QVERIFY(note.createdAt.toQDateTime().date().year() > 2020);

        QTemporaryDir dir;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.filePath(u"long.pdf"_s));
        QVERIFY(printer.printTo(pdf, note));
        const PdfText text = readPdf(dir.filePath(u"long.pdf"_s));
        QVERIFY2(text.pages >= 3, qPrintable(QString::number(text.pages)));
        QVERIFY(text.has(u"Packing list"_s) && text.has(u"Line 1 of the list"_s) && text.has(u"Line 150 of the list"_s));
        QVERIFY(text.has(u"Created"_s));
    }

    // Ctrl+P's path: the print dialog opens (this test runs a QApplication); accepted, the note is printed on
    // the dialog's printer; cancelled, nothing is.
    void theDialogPrintsWhenAccepted()
    {
        QVERIFY(qobject_cast<QApplication *>(qApp));
        NotePrinter printer;
        QSignalSpy printed(&printer, &NotePrinter::printed);
        QTemporaryDir dir;
        for (const bool accept : {false, true}) {
            QVERIFY(printer.print(QVariant(), u"Receipt"_s, u"Paid in full"_s));
            QPrintDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = findDialog()) && dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), S::of().printNote());
            QVERIFY(dialog->isModal());
            const QString path = dir.filePath(accept ? u"accepted.pdf"_s : u"cancelled.pdf"_s);
            dialog->printer()->setOutputFileName(path);
            dialog->done(accept ? QDialog::Accepted : QDialog::Rejected);
            QTRY_VERIFY(!findDialog());  // closed and deleted
            QCOMPARE(QFile::exists(path), accept);
            QCOMPARE(printed.size(), accept ? 1 : 0);
        }
        const PdfText text = readPdf(dir.filePath(u"accepted.pdf"_s));
        QCOMPARE(text.pages, 1);
        QVERIFY(text.has(u"Receipt"_s) && text.has(u"Paid in full"_s));
    }

private:
    static QPrintDialog *findDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QPrintDialog *>(w))
                return dialog;
        return nullptr;
    }
};

QTEST_MAIN(TestNotePrinter)
#include "test_ui_note_printer.moc"
