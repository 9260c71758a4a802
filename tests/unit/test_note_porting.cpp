// Notes written out and read back: safe file names, the Markdown export read back by the folder import with
// every field and its attachments, HTML and PDF files, foreign Markdown and text folders, and Evernote's
// ENEX with the cases a hostile or damaged file brings.
#include "cache/note_export.h"
#include "cache/note_import.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;
using namespace Qt::StringLiterals;

namespace {

// The result of fromFields is dereferenced unchecked, so pass only real calendar dates and times.
DateTime utc(int y, int mo, int d, int h, int mi, int s = 0) { return *DateTime::fromFields(y, mo, d, h, mi, s, 0, true); }

// Makes the parent folders first, so nested paths such as img/temple gate.jpg need no setup.
// Opening for writing empties an existing file, which enexFileLimits uses to fill one path twice.
// The file is closed on return, so a reader started afterwards sees all bytes. A failed QVERIFY2
// leaves only this helper: the test is marked failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so compare the result with bytes known to be
// non-empty, or a missing file passes unnoticed.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each skipped entry as "code:what", with the text cut before the first ", note" so that the
// expected lists need only the file name. Without that separator the whole text stays. Order and
// repeats are kept, so a comparison also checks how often and in which order entries were
// reported.
QStringList reasons(const ImportReport &r)
{
    QStringList out;
    for (const SkippedEntry &s : r.skipped)
        out << QString::number(int(s.reason)) + u':' + s.what.section(u", note"_s, 0, 0);
    return out;
}

QList<int> reasonCodes(const ImportReport &r)
{
    QList<int> out;
    for (const SkippedEntry &s : r.skipped)
        out << int(s.reason);
    return out;
}

// Returns the first match, so it cannot tell notes with equal titles apart, or nullptr if there is
// none. The pointer leads into the report's own list and lives no longer than that. Callers
// dereference it at once because an earlier check has already proved the title present.
const ImportedNote *byTitle(const ImportReport &r, const QString &title)
{
    for (const ImportedNote &n : r.notes)
        if (n.note.title == title)
            return &n;
    return nullptr;
}

// The content is a second XML document inside CDATA, so damage in the body stays within one note
// while the outer file still parses. Title and body go in unescaped: the caller must write valid
// markup, and the body must not contain "]]>". The fixed creation time is the one enexCases
// expects.
QByteArray enmlNote(const QByteArray &title, const QByteArray &body, const QByteArray &extra = {})
{
    QByteArray n = "<note>";
    // A null title leaves the element out altogether, while an empty but non-null one would still
    // write an empty title element.
    if (!title.isNull())
        n += "<title>" + title + "</title>";
    n += "<content><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\"><en-note>"
         + body + "</en-note>]]></content><created>20240101T120000Z</created>" + extra + "</note>";
    return n;
}

QByteArray enex(const QByteArray &notes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE en-export SYSTEM \"http://xml.evernote.com/pub/evernote-export3.dtd\">\n"
           "<en-export export-date=\"20240102T000000Z\" application=\"Evernote\" version=\"10.0\">"
           + notes + "</en-export>";
}

// The base64 text stands between line breaks, so the reader has to ignore white space around the
// data. The file-name element is written even when the name is empty, which is how enexResources
// makes a nameless picture.
QByteArray resource(const QByteArray &data, const QByteArray &mime, const QByteArray &fileName)
{
    return "<resource><data encoding=\"base64\">\n" + data.toBase64() + "\n</data><mime>" + mime
           + "</mime><resource-attributes><file-name>" + fileName + "</file-name></resource-attributes></resource>";
}

// ENEX ties an en-media element to its resource by the MD5 of the decoded data in hex; this gives
// the lower-case form.
QByteArray md5(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); }

} // namespace

// Qt Test runs each private slot as a test, in declaration order, and calls a slot ending in _data
// first to fill the rows for its namesake. The tests share no members: each works in its own
// temporary folders or on bytes in memory, so one can be run alone.
class TestNotePorting : public QObject
{
    Q_OBJECT

private slots:
    void safeFileNames_data();
    void safeFileNames();
    void namesInOneFolder();
    void markdownRoundTrip();
    void htmlAndPdf();
    void cancelAndProgress();
    void foreignFolder();
    void enexCases_data();
    void enexCases();
    void enexResources();
    void enexFileLimits();
};

// The cap counts UTF-8 bytes, not characters. Most rows use 200, far above their length, so that
// only the replacement rules are at work; the last three put the cap to use.
void TestNotePorting::safeFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cap");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Shopping list"_s << 200 << u"Shopping list"_s;
    QTest::newRow("forbidden characters") << u"a/b\\c:d*e?f\"g<h>i|j"_s << 200 << u"a_b_c_d_e_f_g_h_i_j"_s;
    // White space controls become a space, so words stay apart; the other control characters in
    // the next row become '_'.
    QTest::newRow("line breaks and tabs") << u"two\nlines\tand tab"_s << 200 << u"two lines and tab"_s;
    // The space after each \x escape also ends it: 'd', 'e' and 'c' are hex digits and would
    // otherwise be read as part of the number.
    QTest::newRow("control characters") << u"bell\x07 del\x7f c1\u0085"_s << 200 << u"bell_ del_ c1_"_s;
    QTest::newRow("reserved CON") << u"CON"_s << 200 << u"CON_"_s;
    // Windows reserves device names whatever extension follows, so the '_' goes behind the base
    // name and not at the end: nul_.txt, not nul.txt_.
    QTest::newRow("reserved lower case with extension") << u"nul.txt"_s << 200 << u"nul_.txt"_s;
    QTest::newRow("reserved COM9") << u"com9"_s << 200 << u"com9_"_s;
    // The space before the dot does not hide the device name: the base is still LPT1, and the '_'
    // goes directly behind it.
    QTest::newRow("reserved LPT1 with space") << u"LPT1 .x"_s << 200 << u"LPT1_ .x"_s;
    QTest::newRow("not reserved COM10") << u"COM10"_s << 200 << u"COM10"_s;
    QTest::newRow("not reserved Console") << u"Console"_s << 200 << u"Console"_s;
    // Dots and spaces are stripped as one mixed run from the end; removing first one kind and then
    // the other would leave some behind.
    QTest::newRow("trailing dots and spaces") << u"Ends here. . .  "_s << 200 << u"Ends here"_s;
    // A leading dot would make a hidden file on Unix, and the folder import passes over those, as
    // foreignFolder shows.
    QTest::newRow("leading dot") << u".profile"_s << 200 << u"_profile"_s;
    // Stripping the end leaves nothing here, so the fallback name applies rather than the leading
    // dot rule, which would have given "_".
    QTest::newRow("only dots") << u"..."_s << 200 << u"Untitled"_s;
    QTest::newRow("empty") << QString() << 200 << u"Untitled"_s;
    QTest::newRow("NFD to NFC") << u"Cafe\u0301"_s << 200 << u"Caf\u00e9"_s;
    QTest::newRow("Arabic") << u"ملاحظة اليوم"_s << 200 << u"ملاحظة اليوم"_s;
    // The full-width colon is an ordinary character to file systems and must stay, unlike the
    // ASCII one.
    QTest::newRow("Japanese") << u"会議メモ：第2回"_s << 200 << u"会議メモ：第2回"_s;
    // Put together with QChar because a string literal cannot spell half a surrogate pair. Such a
    // half has no UTF-8 form, so it has to be replaced before the name is written.
    QTest::newRow("lone surrogate") << (u"a"_s + QChar(0xD800) + u"b"_s) << 200 << u"a_b"_s;
    // 150 two-byte letters are 300 bytes: 100 of them fit in 200.
    QTest::newRow("cap in bytes") << QString(150, QChar(0x00E4)) << 200 << QString(100, QChar(0x00E4));
    // A family emoji is one cluster of 18 bytes: 11 whole clusters fit in 200, none is cut.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    // One family is 4+3+4+3+4 bytes. Eleven make 198, a twelfth would make 216, so two bytes of
    // the cap stay unused.
    QTest::newRow("cap between clusters") << family.repeated(20) << 200 << family.repeated(11);
    // Five bytes are "abcd " with its space, so trailing spaces must be removed after the cut, not
    // only before it.
    QTest::newRow("cap then trailing space") << u"abcd efgh"_s << 5 << u"abcd"_s;
}

void TestNotePorting::safeFileNames()
{
    QFETCH(QString, name);
    QFETCH(int, cap);
    QFETCH(QString, expected);
    const QString safe = safeFileName(name, cap);
    QCOMPARE(safe, expected);
    QVERIFY(safe.toUtf8().size() <= cap + 1);  // the '_' of a reserved name may pass the cap
}

// Each claim takes the returned name for later calls, so the expected numbers depend on the order
// of the lines below. The file already in the folder counts as taken too.
void TestNotePorting::namesInOneFolder()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"Existing.md"_s), "kept");
    FileNameSet names(dir.path());
    QCOMPARE(names.claim(u"Title"_s, u".md"_s), u"Title.md"_s);
    QCOMPARE(names.claim(u"title"_s, u".md"_s), u"title (2).md"_s);  // one file on Windows and macOS
    // Number 2 is used up by "title (2).md", since names are compared without regard to case; the
    // next free one is 3.
    QCOMPARE(names.claim(u"Title"_s, u".md"_s), u"Title (3).md"_s);
    // The extension belongs to the compared name, so the same title is free again under .html.
    QCOMPARE(names.claim(u"Title"_s, u".html"_s), u"Title.html"_s);
    QCOMPARE(names.claim(u"existing"_s, u".md"_s), u"existing (2).md"_s);
}

// Exports seven notes, checks the file names, reads the folder back and compares whole notes.
// Local paths cannot be equal after the trip, so both sides are brought to the same made-up upload
// addresses first.
void TestNotePorting::markdownRoundTrip()
{
    QTemporaryDir source;
    QTemporaryDir out;
    const QString photo = source.filePath(u"photo one.png"_s);
    const QString other = source.filePath(u"sub/photo one.png"_s);  // the same name twice in one export
    const QString voice = source.filePath(u"voice.m4a"_s);
    writeFile(photo, "PNG-1");
    writeFile(other, "PNG-2");
    writeFile(voice, "M4A");

    Note full;
    full.id = 41;
    full.title = u"Every field 📝"_s;
    // The body opens with a heading and holds a "---" line. Both must come back as content: the
    // heading must not replace the title, and the line must not be taken for the edge of a
    // metadata block.
    full.content = u"# Not the title\n\nSee ![photo](%1) and [site](https://example.org).\n---\nend"_s.arg(photo);
    // Microseconds must survive the file, since the lookup further down finds a note by title and
    // exact creation time.
    full.createdAt = utc(2024, 3, 5, 6, 7, 8).addMicroseconds(123456);
    full.color = u"#FF8800"_s;
    full.categoryId = u"cat-7"_s;
    full.isArchived = true;
    full.isTrashed = true;
    full.trashedAt = utc(2024, 4, 1, 0, 0);
    // A local time, unlike the UTC times around it, so both kinds go through the export.
    full.dueDate = DateTime::fromQDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 30))).toLocal();
    full.isReminderSet = true;
    full.isVoiceNote = true;
    // The recording is given as a file URL while the pictures are plain paths; the export has to
    // find the file either way.
    full.audioPath = QUrl::fromLocalFile(voice).toString();
    full.aiSummary = u"A \"summary\"\nover two lines"_s;
    // The photo is also linked in the content but may be copied only once, as the file list below
    // shows. The remote address has no file to copy and must come back as it is.
    full.imagePaths = QStringList{photo, u"https://files.example/remote.jpg"_s};
    full.deviceId = u"device-1"_s;
    full.deviceName = u"Laptop"_s;

    Note arabic{.id = 2, .title = u"ملاحظة"_s, .content = u"نص عربي"_s, .createdAt = utc(2023, 1, 1, 1, 1)};
    // A body that itself looks like front matter must not be read as the fields of the note.
    Note japanese{.id = 3, .title = u"日本語のメモ"_s, .content = u"---\nlooks: like front matter\n---\n"_s,
                  .createdAt = utc(2023, 1, 2, 1, 1)};
    Note reserved{.id = 4, .title = u"CON"_s, .content = u"reserved"_s, .createdAt = utc(2023, 1, 3, 1, 1)};
    // The twins share a title, so their files are numbered, and only the creation time tells them
    // apart after the import.
    Note twinA{.id = 5, .title = u"Same"_s, .content = u"first"_s, .createdAt = utc(2023, 1, 4, 1, 1)};
    Note twinB{.id = 6, .title = u"Same"_s, .content = u"second ![](%1)"_s.arg(other), .createdAt = utc(2023, 1, 5, 1, 1),
               .imagePaths = QStringList{other}};
    Note slash{.id = 7, .title = u"a/b: c?"_s, .content = QString(), .createdAt = utc(2023, 1, 6, 1, 1)};
    const QList<Note> notes{full, arabic, japanese, reserved, twinA, twinB, slash};

    ExportOptions options;
    // A note holds only the category's id; the name comes from this table and is read back as
    // categoryName.
    options.categoryNames = {{u"cat-7"_s, u"Work"_s}};
    const ExportReport exported = NoteExport::exportNotes(notes, out.path(), options);
    QVERIFY2(exported.ok && exported.problems.isEmpty(), qPrintable(exported.text()));
    QCOMPARE(exported.notes, 7);
    QStringList files = QDir(out.path()).entryList(QDir::Files);
    // Sorted again by code unit, because the order QDir gives ignores case. A space sorts before a
    // dot, so "Same (2).md" precedes "Same.md". Seven notes and three attachments make the ten
    // files.
    std::sort(files.begin(), files.end());
    QCOMPARE(files, (QStringList{u"CON_.md"_s, u"Every field 📝.md"_s, u"Same (2).md"_s, u"Same.md"_s, u"a_b_ c_.md"_s,
                                 u"photo one (2).png"_s, u"photo one.png"_s, u"voice.m4a"_s, u"ملاحظة.md"_s, u"日本語のメモ.md"_s}));
    // Notes are exported in list order, so the first note's picture keeps the plain name and the
    // one of twinB gets the number.
    QCOMPARE(readBytes(out.filePath(u"photo one (2).png"_s)), QByteArray("PNG-2"));

    const ImportReport imported = NoteImport::readFolder(out.path());
    QVERIFY2(imported.error.isEmpty() && imported.skipped.isEmpty(), qPrintable(imported.text()));
    QCOMPARE(imported.notes.size(), notes.size());

    // Uploading gives every attachment an address; the note then equals the original with the addresses
    // in place of the local files, less the id and the device fields.
    QHash<QByteArray, QString> addressByBytes{{"PNG-1", u"https://up/1.png"_s}, {"PNG-2", u"https://up/2.png"_s},
                                              {"M4A", u"https://up/3.m4a"_s}};
    // The recording is listed both as path and as URL, because audioPath holds the URL form.
    QHash<QString, QString> addressOfOriginal{{photo, u"https://up/1.png"_s}, {other, u"https://up/2.png"_s},
                                              {voice, u"https://up/3.m4a"_s},
                                              {QUrl::fromLocalFile(voice).toString(), u"https://up/3.m4a"_s}};
    for (const Note &original : notes) {
        const ImportedNote *found = nullptr;
        for (const ImportedNote &n : imported.notes)
            if (n.note.title == original.title && n.note.createdAt == original.createdAt)
                found = &n;
        QVERIFY2(found, qPrintable(original.title));
        QHash<QString, QString> uploaded;
        for (const ImportAttachment &a : found->attachments) {
            // Attachments are recognised by their bytes, since the export may rename a file:
            // sub/photo one.png has become photo one (2).png. This needs different bytes in each
            // source file.
            QVERIFY2(addressByBytes.contains(a.data()), qPrintable(a.path));
            // The attachment's reference is the key by which resolved() looks up the new address.
            uploaded.insert(a.reference, addressByBytes.value(a.data()));
        }
        Note expected = original;
        expected.id = 0;
        expected.deviceId.reset();
        expected.deviceName.reset();
        // The path is replaced together with "](" and ")", so only whole link targets change,
        // never a part of a longer path or plain text.
        for (auto it = addressOfOriginal.cbegin(); it != addressOfOriginal.cend(); ++it)
            expected.content = expected.content.toString().replace(u"]("_s + it.key() + u')', u"]("_s + it.value() + u')');
        if (expected.imagePaths)
            for (QString &p : *expected.imagePaths)
                p = addressOfOriginal.value(p, p);
        if (expected.audioPath)
            expected.audioPath = addressOfOriginal.value(*expected.audioPath);
        QCOMPARE(found->resolved(uploaded), expected);
    }
    QCOMPARE(byTitle(imported, full.title)->categoryName, std::optional<QString>(u"Work"_s));
    // Not uploaded: local references leave the note, addresses stay.
    const Note unresolved = byTitle(imported, full.title)->resolved({});
    QCOMPARE(unresolved.imagePaths, std::optional<QStringList>(QStringList{u"https://files.example/remote.jpg"_s}));
    // Losing the recording also clears the voice flag, so no note claims a recording it does not
    // have.
    QVERIFY(!unresolved.audioPath && !unresolved.isVoiceNote);
}

// Checks one note as a page and as a PDF: escaping, labels, and the picture, which lies beside the
// page but inside the PDF.
void TestNotePorting::htmlAndPdf()
{
    QTemporaryDir source;
    QTemporaryDir html;
    QTemporaryDir pdf;
    const QString photo = source.filePath(u"pic.png"_s);
    // A real picture is needed because the PDF has to decode it; the other tests get by with
    // arbitrary bytes.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(photo));
    // The title needs two treatments: '<' and '>' become '_' in the file name, where '&' may stay,
    // while in the page all three are escaped.
    const Note note{.id = 1, .title = u"<Title> & more"_s, .content = u"Some **bold** text\n\n![](%1)"_s.arg(photo),
                    .createdAt = utc(2024, 1, 1, 12, 0), .dueDate = utc(2024, 2, 1, 12, 0),
                    .imagePaths = QStringList{photo}};
    ExportOptions options;
    options.format = ExportFormat::Html;
    options.labels.due = u"Fällig"_s;
    const ExportReport h = NoteExport::exportNotes({note}, html.path(), options);
    QVERIFY2(h.ok && h.problems.isEmpty(), qPrintable(h.text()));
    const QString page = QString::fromUtf8(readBytes(html.filePath(u"_Title_ & more.html"_s)));
    QVERIFY(page.contains(u"<title>&lt;Title&gt; &amp; more</title>"_s));
    QVERIFY(page.contains(u"Fällig 2024-02-01"_s));
    // Either weight counts as bold, so the test does not hang on which one the HTML writer
    // chooses.
    QVERIFY(page.contains(u"font-weight:700"_s) || page.contains(u"font-weight:600"_s));  // the bold run
    // The source is a bare file name, so page and picture can be moved together.
    QVERIFY2(page.contains(u"<img src=\"pic.png\""_s), qPrintable(page));
    QCOMPARE(readBytes(html.filePath(u"pic.png"_s)), readBytes(photo));

    options.format = ExportFormat::Pdf;
    // The same note twice must give two files, the second numbered, instead of one overwriting the
    // other.
    const ExportReport p = NoteExport::exportNotes({note, note}, pdf.path(), options);
    QVERIFY2(p.ok && p.problems.isEmpty(), qPrintable(p.text()));
    QStringList pdfs = QDir(pdf.path()).entryList(QDir::Files);
    std::sort(pdfs.begin(), pdfs.end());
    QCOMPARE(pdfs, (QStringList{u"_Title_ & more (2).pdf"_s, u"_Title_ & more.pdf"_s}));
    const QByteArray bytes = readBytes(pdf.filePath(u"_Title_ & more.pdf"_s));
    QVERIFY(bytes.startsWith("%PDF-"));
    // Searches the raw file, so it relies on the picture's dictionary being written uncompressed
    // and with exactly this spacing.
    QVERIFY(bytes.contains("/Subtype /Image"));  // the picture is in the file
}

// Cancels both directions from inside the progress callback, so the point of the stop is fixed and
// no second thread is needed. Progress is reported after a note is done: cancelling at 2 of 5
// leaves two finished files and no third call.
void TestNotePorting::cancelAndProgress()
{
    QTemporaryDir out;
    QList<Note> notes;
    for (int i = 0; i < 5; ++i)
        notes << Note{.id = i, .title = u"Note %1"_s.arg(i), .content = u"x"_s, .createdAt = utc(2024, 1, 1, 0, i)};
    std::atomic<bool> cancel = false;
    QList<QPair<int, int>> steps;
    ExportOptions options;
    options.cancel = &cancel;
    options.progress = [&](int done, int total) {
        steps.append({done, total});
        if (done == 2)
            cancel = true;
    };
    const ExportReport r = NoteExport::exportNotes(notes, out.path(), options);
    // A cancelled export is not a failed one: ok stays true and the notes written so far count.
    QVERIFY(r.ok && r.cancelled);
    QCOMPARE(r.notes, 2);
    QCOMPARE(steps, (QList<QPair<int, int>>{{1, 5}, {2, 5}}));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 2);

    // The same flag serves the import, which would stop at once if it were still set.
    cancel = false;
    ImportOptions in;
    in.cancel = &cancel;
    int calls = 0;
    in.progress = [&](int, int total) {
        // A failed check here leaves only the lambda; the import itself goes on.
        QCOMPARE(total, 2);
        if (++calls == 1)
            cancel = true;
    };
    const ImportReport back = NoteImport::readFolder(out.path(), in);
    QVERIFY(back.cancelled);
    QCOMPARE(back.notes.size(), 1);
}

// Reads a folder this program did not write, with one file for each rule on titles, encodings,
// links and limits. Every file must end up as a note, as an attachment, in the skipped list or, if
// hidden, nowhere.
void TestNotePorting::foreignFolder()
{
    QTemporaryDir root;
    QTemporaryDir outside;
    const QString dir = root.filePath(u"notes"_s);
    // The title must be found behind a byte order mark and a blank line, and its closing '#'
    // dropped. Of the four pictures only the first becomes an attachment: the second does not
    // exist, the third lies above the folder, and the web address is left alone without a report.
    writeFile(dir + u"/Trip.md"_s,
              "\xEF\xBB\xBF\n# Trip to Kyoto #\n\nDay one ![temple](img/temple%20gate.jpg) ![gone](missing.png)"
              " ![far](../secret.png) ![web](https://example.org/a.png)\n");
    writeFile(dir + u"/img/temple gate.jpg"_s, "JPEG");
    // This file does exist, so its picture is refused for where it lies and not for being absent.
    writeFile(root.filePath(u"secret.png"_s), "SECRET");
    // A heading further down still gives the title but stays in the content; only a heading that
    // opens the file is taken out.
    writeFile(dir + u"/Later heading.markdown"_s, "intro line\n# Heading later\nbody");
    writeFile(dir + u"/plain.txt"_s, "# not a heading in text\nline");
    writeFile(dir + u"/deep/inner/Inner.md"_s, "inner");
    // The single byte E9 is é in Latin-1 but not valid UTF-8. The note is read all the same, and
    // the skipped list mentions the changed reading.
    writeFile(dir + u"/latin.md"_s, "caf\xE9");
    // The length is given because the constructor would otherwise stop at the zero byte and leave
    // plain text.
    writeFile(dir + u"/binary.txt"_s, QByteArray("ab\0cd", 5));
    writeFile(dir + u"/big.md"_s, QByteArray(2048, 'x'));
    writeFile(dir + u"/.hidden.md"_s, "hidden");
    // Reported as no note file, whereas the picture in img is not reported, since a note uses it.
    writeFile(dir + u"/report.docx"_s, "PK");
    writeFile(outside.filePath(u"private.md"_s), "private");
    // The link's name lies in the folder but its target does not, and the target decides.
    QVERIFY(QFile::link(outside.filePath(u"private.md"_s), dir + u"/link.md"_s));

    ImportOptions options;
    options.limits.fileBytes = 1024;
    const ImportReport r = NoteImport::readFolder(dir, options);
    QVERIFY(r.error.isEmpty());
    QStringList titles;
    for (const ImportedNote &n : r.notes)
        titles << n.note.title;
    // Files come in path order with capitals first: Later heading, Trip, deep/inner/Inner, latin,
    // plain. Without a heading the title is the file name less its extension.
    QCOMPARE(titles, (QStringList{u"Heading later"_s, u"Trip to Kyoto"_s, u"Inner"_s, u"latin"_s, u"plain"_s}));

    const ImportedNote *trip = byTitle(r, u"Trip to Kyoto"_s);
    QVERIFY(trip->note.content.toString().startsWith(u"Day one"_s));  // the heading left with its line
    QCOMPARE(trip->attachments.size(), 1);
    // The reference is the decoded path, although the content still says %20; resolved() must
    // match the two, as checked below.
    QCOMPARE(trip->attachments.at(0).reference, u"img/temple gate.jpg"_s);
    QCOMPARE(trip->attachments.at(0).data(), QByteArray("JPEG"));
    QCOMPARE(trip->attachments.at(0).mime, u"image/jpeg"_s);
    QVERIFY(trip->resolved({{u"img/temple gate.jpg"_s, u"https://up/t.jpg"_s}})
                .content.toString().contains(u"![temple](https://up/t.jpg)"_s));
    QCOMPARE(byTitle(r, u"Heading later"_s)->note.content, u"intro line\n# Heading later\nbody"_s);
    QCOMPARE(byTitle(r, u"plain"_s)->note.content, u"# not a heading in text\nline"_s);
    QCOMPARE(byTitle(r, u"latin"_s)->note.content, u"caf\u00e9"_s);
    QCOMPARE(byTitle(r, u"Inner"_s)->source, u"deep/inner/Inner.md"_s);

    // The link comes first, then the files in path order. Trip.md appears twice, in the order of
    // its pictures in the text.
    const QStringList skipped = reasons(r);
    QCOMPARE(skipped, (QStringList{
                          QString::number(int(SkipReason::OutsideFolder)) + u":link.md"_s,
                          QString::number(int(SkipReason::MissingResource)) + u":Trip.md"_s,
                          QString::number(int(SkipReason::OutsideFolder)) + u":Trip.md"_s,
                          QString::number(int(SkipReason::TooLarge)) + u":big.md"_s,
                          QString::number(int(SkipReason::BinaryData)) + u":binary.txt"_s,
                          QString::number(int(SkipReason::NotUtf8)) + u":latin.md"_s,
                          QString::number(int(SkipReason::NotNoteFile)) + u":report.docx"_s,
                      }));
    // A folder that does not exist is an error, not an import of zero notes.
    QVERIFY(!NoteImport::readFolder(root.filePath(u"nothing"_s)).error.isEmpty());
}

// A cap of 0 leaves the default limit in place. The error column stands for trouble with the whole
// file, the skipped codes for trouble with single notes or parts of them; a row may have notes
// along with either.
void TestNotePorting::enexCases_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("contentCap");
    QTest::addColumn<int>("noteCap");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("firstContent");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QList<int>>("skipped");
    const QList<int> none;

    QTest::newRow("empty export") << enex("") << 0 << 0 << QStringList() << QString() << false << none;
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << QStringList() << QString() << true << none;
    // The note inside is well formed but must not be imported, because the root element decides
    // whether the file is an export at all.
    QTest::newRow("wrong root") << QByteArray("<html><note><title>x</title></note></html>") << 0 << 0 << QStringList()
                                << QString() << true << none;
    // The first line serves as title and also stays in the content.
    QTest::newRow("missing title") << enex(enmlNote(QByteArray(), "<div>First line</div><div>second</div>")) << 0 << 0
                                   << QStringList{u"First line"_s} << u"First line\n\nsecond"_s << false << none;
    // Nested items are indented by the width of the parent's marker: two spaces under "- ", three
    // under "1. ". A div inside an item must not start a new paragraph.
    QTest::newRow("nested lists")
        << enex(enmlNote("Lists", "<ul><li>a<ul><li>b</li><li><div>c</div></li></ul></li><li>d</li></ul>"
                                  "<ol><li>one</li><li>two<ol><li>deep</li></ol></li></ol><div>after</div>"))
        << 0 << 0 << QStringList{u"Lists"_s} << u"- a\n  - b\n  - c\n- d\n\n1. one\n2. two\n   1. deep\n\nafter"_s
        << false << none;
    // A missing checked attribute means open. Inside a list the box joins the bullet that is
    // already there instead of adding a second one.
    QTest::newRow("en-todo")
        << enex(enmlNote("Tasks", "<div><en-todo checked=\"true\"/>done</div><div><en-todo/>open</div>"
                                  "<ul><li><en-todo checked=\"false\"/>in list</li></ul>"))
        << 0 << 0 << QStringList{u"Tasks"_s} << u"- [x] done\n\n- [ ] open\n\n- [ ] in list"_s << false << none;
    // The space inside the bold run moves behind the closing marks, since Markdown does not accept
    // "**bold **" as bold. The script link keeps only its text, the empty bold run leaves nothing,
    // and literal '*' and '_' are escaped.
    QTest::newRow("inline marks and links")
        << enex(enmlNote("Marks", "<div><b>bold </b>and <i>it</i>, <a href=\"https://e.org/a b\">link</a>, "
                                  "<a href=\"javascript:alert(1)\">bad</a>, <b></b>2*3_x</div>"))
        << 0 << 0 << QStringList{u"Marks"_s} << u"**bold** and *it*, [link](https://e.org/a%20b), bad, 2\\*3\\_x"_s
        << false << none;
    // A break between lines becomes a backslash, while one at the end of a block or alone in it
    // leaves nothing. A '#' at the start of a line is escaped so it does not turn into a heading;
    // inside pre nothing is escaped and spaces stay.
    QTest::newRow("headings, breaks, entities")
        << enex(enmlNote("Head", "<h2>Part&nbsp;one</h2><div>line1<br/>line2<br/></div><div><br/></div>"
                                 "<div># not heading</div><hr/><pre>code  *kept*\n  indented</pre>"))
        << 0 << 0 << QStringList{u"Head"_s}
        << u"## Part\u00a0one\n\nline1\\\nline2\n\n\\# not heading\n\n---\n\n```\ncode  *kept*\n  indented\n```"_s
        << false << none;
    // Here formatting sits in style attributes, written with and without spaces and as a word or a
    // number. An empty line inside the code block is kept, although the same markup outside one
    // disappears.
    QTest::newRow("styles, checklist and code block of newer exports")
        << enex(enmlNote("Styled", "<div><span style=\"font-weight: bold;\">B</span> <span style=\"font-style:italic;"
                                   "font-weight:700\">BI</span></div><ul style=\"--en-todo:true;\"><li style=\"--en-checked:"
                                   "true;\"><div>done</div></li><li style=\"--en-checked:false;\"><div>open</div></li></ul>"
                                   "<div style=\"box-sizing: border-box; -en-codeblock:true;\"><div>int a;</div><div><br/>"
                                   "</div><div>  a*2;</div></div><div>after</div>"))
        << 0 << 0 << QStringList{u"Styled"_s}
        << u"**B** ***BI***\n\n- [x] done\n- [ ] open\n\n```\nint a;\n\n  a*2;\n```\n\nafter"_s << false << none;
    // A repeated tag is written once and the space in a tag becomes '_'. Encrypted text is left
    // out and reported, but its note stays.
    QTest::newRow("tags and encrypted text")
        << enex(enmlNote("Tagged", "<div>text<en-crypt cipher=\"AES\">c2VjcmV0</en-crypt></div>",
                         "<tag>work</tag><tag>two words</tag><tag>work</tag>"))
        << 0 << 0 << QStringList{u"Tagged"_s} << u"text\n\n#work #two_words"_s << false
        << QList<int>{int(SkipReason::Encrypted)};
    // 5000 bytes exceed the cap of 4096, so that note is dropped and reading goes on with the
    // next.
    QTest::newRow("content over the cap")
        << enex(enmlNote("Huge", "<div>" + QByteArray(5000, 'x') + "</div>") + enmlNote("Small", "<div>ok</div>"))
        << 4096 << 0 << QStringList{u"Small"_s} << u"ok"_s << false << QList<int>{int(SkipReason::TooLarge)};
    QTest::newRow("too many notes")
        << enex(enmlNote("1", "a") + enmlNote("2", "b") + enmlNote("3", "c")) << 0 << 2
        << QStringList{u"1"_s, u"2"_s} << u"a"_s << false << QList<int>{int(SkipReason::TooManyNotes)};
    // Each level multiplies by ten: a is 10 characters, b 100, c 1000. Entities declared in the
    // file itself end the whole import with an error.
    QTest::newRow("billion laughs in the file")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE en-export [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      "<en-export><note><title>&c;</title></note></en-export>")
        << 0 << 0 << QStringList() << QString() << true << none;
    // Declared inside one note, entities cost only that note. The text would expand to just 200
    // characters, so the declaration is the reason and not the size.
    QTest::newRow("billion laughs in a note")
        << enex("<note><title>Laughs</title><content><![CDATA[<!DOCTYPE en-note [<!ENTITY a \"aaaaaaaaaa\">"
                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><en-note>&b;&b;</en-note>]]></content></note>"
                + enmlNote("After", "fine"))
        << 0 << 0 << QStringList{u"After"_s} << u"fine"_s << false << QList<int>{int(SkipReason::DeclaresEntities)};
    QTest::newRow("malformed content")
        << enex(enmlNote("Bad", "<div><b>unclosed</div>") + enmlNote("Good", "<p>yes</p>")) << 0 << 0
        << QStringList{u"Good"_s} << u"yes"_s << false << QList<int>{int(SkipReason::MalformedXml)};
    // The cut falls inside the second note's content. The file is then in error, yet the note
    // completed before the cut is kept.
    QByteArray whole = enex(enmlNote("Kept", "<div>first</div>") + enmlNote("Cut", "<div>second</div>"));
    QTest::newRow("truncated") << whole.left(whole.indexOf("second")) << 0 << 0 << QStringList{u"Kept"_s} << u"first"_s
                               << true << none;
    // The length is needed to keep the two zero bytes at the end.
    QTest::newRow("not XML") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << 0 << 0 << QStringList() << QString() << true
                             << none;
}

void TestNotePorting::enexCases()
{
    QFETCH(QByteArray, input);
    QFETCH(int, contentCap);
    QFETCH(int, noteCap);
    QFETCH(QStringList, titles);
    QFETCH(QString, firstContent);
    QFETCH(bool, error);
    QFETCH(QList<int>, skipped);
    ImportOptions options;
    if (contentCap)
        options.limits.contentBytes = contentCap;
    if (noteCap)
        options.limits.notes = noteCap;
    const ImportReport r = NoteImport::readEnex(input, u"export.enex"_s, options);
    QStringList got;
    for (const ImportedNote &n : r.notes)
        got << n.note.title;
    QCOMPARE(got, titles);
    // Rows without notes have no first note to look at; first() on an empty list must not be
    // called.
    if (!titles.isEmpty()) {
        QCOMPARE(r.notes.first().note.content, firstContent);
        QCOMPARE(r.notes.first().note.createdAt, utc(2024, 1, 1, 12, 0));
    }
    // Passes when an error text is present exactly if the row expects one.
    QVERIFY2(r.error.isEmpty() != error, qPrintable(r.error));
    QCOMPARE(reasonCodes(r), skipped);
}

// One note with seven resources: two pictures shown in the text under the same file name, one not
// shown, a recording, an unsupported type, broken base64 and a repeat of the first. The resources
// follow the content in the file, so links can be settled only once the whole note is read.
void TestNotePorting::enexResources()
{
    const QByteArray png = "\x89PNG-bytes-1";
    const QByteArray jpg = "JPEG-bytes-2";
    const QByteArray loose = "GIF-bytes-3";
    const QByteArray audio = "AMR-bytes";
    // The second hash is in upper case and must match all the same; the third belongs to no
    // resource.
    const QByteArray body = "<div>Look <en-media hash=\"" + md5(png) + "\" type=\"image/png\"/></div>"
                            "<div><en-media hash=\"" + md5(jpg).toUpper() + "\" type=\"image/jpeg\"/>"
                            "<en-media hash=\"" + md5("not here") + "\" type=\"image/png\"/>"
                            "<en-media hash=\"" + md5(audio) + "\" type=\"audio/amr\"/></div>";
    const QByteArray resources = resource(png, "image/png", "a photo.png") + resource(jpg, "image/jpeg", "a photo.png")
                                 + resource(loose, "image/gif", "") + resource(audio, "audio/amr", "memo.amr")
                                 + resource("%PDF", "application/pdf", "doc.pdf")
                                 + "<resource><data encoding=\"base64\">!!!not base64</data><mime>image/png</mime></resource>"
                                 + resource(png, "image/png", "again.png");
    const QByteArray reminder = "<note-attributes><reminder-time>20240301T080000Z</reminder-time></note-attributes>";
    const ImportReport r = NoteImport::readEnex(enex(enmlNote("Media", body, reminder + resources)), u"e.enex"_s);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.notes.size(), 1);
    const ImportedNote &n = r.notes.first();
    // The name is already taken by the first picture, so the second gets the first eight hex
    // digits of its hash in front.
    const QString second = QString::fromLatin1(md5(jpg).left(8)) + u"-a photo.png"_s;
    // The missing picture and the recording leave no trace in the text.
    QCOMPARE(n.note.content, u"Look ![](a%20photo.png)\n\n![](%1)"_s.arg(NoteExport::linkTarget(second)));
    // The repeated picture has the same bytes as the first, so it adds no attachment and again.png
    // appears nowhere.
    QCOMPARE(n.attachments.size(), 4);
    QCOMPARE(n.attachments.at(0).reference, u"a photo.png"_s);
    QCOMPARE(n.attachments.at(0).bytes, png);
    QCOMPARE(n.attachments.at(1).reference, second);
    QCOMPARE(n.attachments.at(1).data(), jpg);
    // Without a file name the full hash serves as name and the MIME type gives the extension.
    QCOMPARE(n.attachments.at(2).reference, QString::fromLatin1(md5(loose)) + u".gif"_s);
    QCOMPARE(n.attachments.at(3).kind, ImportAttachment::Kind::Recording);
    // The image the content does not show is an attachment of the note, the recording its recording.
    QCOMPARE(n.note.imagePaths, std::optional<QStringList>(QStringList{n.attachments.at(2).reference}));
    QCOMPARE(n.note.audioPath, std::optional<QString>(u"memo.amr"_s));
    QVERIFY(n.note.isVoiceNote);
    // The reminder time becomes the due date and also sets the reminder flag.
    QCOMPARE(n.note.dueDate, std::optional<DateTime>(utc(2024, 3, 1, 8, 0)));
    QVERIFY(n.note.isReminderSet);
    // The resources' own troubles come first, in file order; the missing picture follows, although
    // the content stands before the resources.
    QCOMPARE(reasonCodes(r), (QList<int>{int(SkipReason::UnsupportedType), int(SkipReason::BadBase64),
                                         int(SkipReason::MissingResource)}));

    const Note done = n.resolved({{u"a photo.png"_s, u"https://up/1"_s}, {second, u"https://up/2"_s},
                                  {n.attachments.at(2).reference, u"https://up/3"_s}, {u"memo.amr"_s, u"https://up/4"_s}});
    QCOMPARE(done.content, u"Look ![](https://up/1)\n\n![](https://up/2)"_s);
    QCOMPARE(done.imagePaths, std::optional<QStringList>(QStringList{u"https://up/3"_s}));
    QCOMPARE(done.audioPath, std::optional<QString>(u"https://up/4"_s));

    ImportOptions small;
    // The picture has 12 bytes, over the limit of 8: it is dropped and reported, but the note is
    // kept.
    small.limits.attachmentBytes = 8;
    const ImportReport capped = NoteImport::readEnex(enex(enmlNote("Big", "x", resource(png, "image/png", "p.png"))),
                                                     u"e.enex"_s, small);
    QCOMPARE(capped.notes.size(), 1);
    QVERIFY(capped.notes.first().attachments.isEmpty());
    QCOMPARE(reasonCodes(capped), QList<int>{int(SkipReason::TooLarge)});
}

void TestNotePorting::enexFileLimits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.enex"_s);
    writeFile(path, enex(enmlNote("One", "a")));
    // Handed over unopened: readEnex opens the file itself.
    QFile f(path);
    ImportOptions options;
    options.limits.enexBytes = 64;
    const ImportReport r = NoteImport::readEnex(f, u"big.enex"_s, options);
    QVERIFY(r.notes.isEmpty());
    QVERIFY(r.error.contains(u"larger than"_s));
    // One mebibyte is ample for the files below, and these options are used for the rest of the
    // test.
    options.limits.enexBytes = 1 << 20;
    QFile again(path);
    QCOMPARE(NoteImport::readEnex(again, u"big.enex"_s, options).notes.size(), 1);

    // Progress in kilobytes of the file; a cancel between notes keeps the notes read.
    writeFile(path, enex(enmlNote("1", QByteArray(3000, 'a')) + enmlNote("2", QByteArray(3000, 'b'))
                         + enmlNote("3", QByteArray(3000, 'c'))));
    std::atomic<bool> cancel = false;
    QList<QPair<int, int>> steps;
    options.cancel = &cancel;
    options.progress = [&](int done, int total) {
        steps.append({done, total});
        // Set at the first report, so just one step is recorded and one note read.
        cancel = true;
    };
    QFile third(path);
    const ImportReport cancelled = NoteImport::readEnex(third, u"big.enex"_s, options);
    QCOMPARE(cancelled.notes.size(), 1);
    // Stopping in mid-file must not look like a truncated file, hence no error text.
    QVERIFY(cancelled.cancelled && cancelled.error.isEmpty());
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps.first().second, int(QFileInfo(path).size() / 1024));
    QVERIFY(steps.first().first > 0 && steps.first().first <= steps.first().second);
}

// Starts a full application object, which drawing the PDF text needs for its fonts. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestNotePorting)
#include "test_note_porting.moc"
