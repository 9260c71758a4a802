/*
 * Turns notes into Markdown, HTML or PDF files in a folder, and lays notes out on any paged
 * device. exportNotes drives it: for each note it makes a safe file name, has FileNameSet claim a
 * free one, and either prints the note to PDF or copies its local attachments, relinks them and
 * writes text. The HTML page and the printed document share noteBody and one style sheet, while
 * Markdown gets front matter followed by the content. Once the folder is usable, a failure becomes
 * a line in the report and the loop goes on to the next note.
 */
#include "cache/note_export.h"

#include "l10n/app_strings.h"
#include "models/json_read.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QUrl>

Q_LOGGING_CATEGORY(lcExport, "tavrix.export")

namespace tavrix {

using namespace Qt::StringLiterals;

namespace {

// Compares only the part before the first dot, without trailing spaces and in any letter case, so
// "con", "Con.txt" and "nul .tar.gz" are all reserved, while "console" is not.
bool reservedOnWindows(QStringView stem)
{
    QStringView base = stem.left(stem.indexOf(u'.') < 0 ? stem.size() : stem.indexOf(u'.'));
    while (base.endsWith(u' '))
        base.chop(1);
    static const QStringList plain = {u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s};
    for (const QString &r : plain)
        if (base.compare(r, Qt::CaseInsensitive) == 0)
            return true;
    if (base.size() == 4 && (base.left(3).compare(u"COM"_s, Qt::CaseInsensitive) == 0
                             || base.left(3).compare(u"LPT"_s, Qt::CaseInsensitive) == 0)) {
        // COM and LPT are reserved with one more character: a digit, or superscript one, two or
        // three, which Windows treats like the digits.
        const QChar d = base.at(3);
        return (d >= u'0' && d <= u'9') || d == QChar(0x00B9) || d == QChar(0x00B2) || d == QChar(0x00B3);
    }
    return false;
}

// Loops because dots and spaces can alternate: "a. ." comes down to "a". A name made only of them
// ends up empty, which the caller must handle.
void stripTrailingDotsAndSpaces(QString &s)
{
    while (!s.isEmpty() && (s.back() == u'.' || s.back() == u' ' || s.back().isSpace()))
        s.chop(1);
}

// Escapes only what would end or split a Markdown link target, plus the percent sign, so that a
// literal "%20" in a file name is not decoded into a space. One pass over the input means no
// escape is escaped again: "a (1).png" gives "a%20%281%29.png".
QString encodedLink(const QString &name)
{
    QString out;
    for (QChar c : name) {
        switch (c.unicode()) {
        case '%': out += u"%25"_s; break;
        case ' ': out += u"%20"_s; break;
        case '(': out += u"%28"_s; break;
        case ')': out += u"%29"_s; break;
        case '<': out += u"%3C"_s; break;
        case '>': out += u"%3E"_s; break;
        default: out += c;
        }
    }
    return out;
}

// The local file an image path or recording path names: an absolute path or a file: address.
QString localFile(const QString &reference)
{
    if (reference.startsWith(u"file:"_s, Qt::CaseInsensitive))
        return QUrl(reference).toLocalFile();
    if (QDir::isAbsolutePath(reference) && !reference.contains(u"://"_s))
        return reference;
    // An empty result means "not a local file"; callers test for it. Relative paths and network
    // addresses end here.
    return QString();
}

// JSON scalars and arrays are also valid YAML, so a title holding quotes or a colon needs no
// escaping rules of its own in the front matter.
QString jsonLine(const QString &key, const QCborValue &value)
{
    return key + u": "_s + QString::fromUtf8(json::write(value)) + u'\n';
}

QString dateText(const DateTime &d)
{
    return d.toQDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

// An untitled note is named after its first line, at most 100 UTF-16 units. That cut may split a
// surrogate pair; safeFileName turns the lone half into an underscore.
QString stem(const Note &note)
{
    QString title = note.title.trimmed();
    if (title.isEmpty())
        title = note.content.toString().section(u'\n', 0, 0).trimmed().left(100);
    return safeFileName(title);
}

// The inner part of a QTextDocument's HTML: what lies between <body ...> and </body>.
QString bodyOf(const QString &html)
{
    const qsizetype open = html.indexOf(u"<body"_s);
    // The check for a negative position matters: indexOf with a start of -1 would search from the
    // last character instead of reporting failure.
    const qsizetype start = open < 0 ? -1 : html.indexOf(u'>', open);
    const qsizetype end = html.lastIndexOf(u"</body>"_s);
    // A missing closing tag gives -1, which is below any valid start, so this test covers it too
    // and the HTML is returned whole.
    if (start < 0 || end < start)
        return html;
    return html.mid(start + 1, end - start - 1);
}

const QString kStyle = uR"(body { font-family: sans-serif; line-height: 1.5; max-width: 48em; margin: 2em auto; padding: 0 1em; color: #1d1d1f; }
h1.note-title { font-size: 1.8em; margin-bottom: 0.2em; }
p.note-meta { color: #6e6e73; font-size: 0.9em; margin-top: 0; }
img { max-width: 100%; }
pre, code { background: #f2f2f4; font-family: monospace; }
blockquote { border-left: 3px solid #c7c7cc; margin-left: 0; padding-left: 1em; color: #48484a; }
)"_s;

// The note's header and rendered content as HTML (no page around it). Images in `images` follow the
// content unless it links them already.
QString noteBody(const Note &note, const QString &content, const QStringList &images, const QString &categoryName,
                 const ExportOptions::Labels &labels, bool pageBreak)
{
    // Qt's Markdown reader inserts an image only with its alt text: an image without one gets a word.
    QString markdown = content;
    markdown.replace(u"![]("_s, u"![image]("_s);
    QTextDocument doc;
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    QString html = pageBreak ? u"<h1 class=\"note-title\" style=\"page-break-before: always\">"_s
                             : u"<h1 class=\"note-title\">"_s;
    html += note.title.toHtmlEscaped() + u"</h1>\n<p class=\"note-meta\">"_s;
    QStringList meta{labels.created + u' ' + dateText(note.createdAt).toHtmlEscaped()};
    if (note.dueDate)
        meta << labels.due + u' ' + dateText(*note.dueDate).toHtmlEscaped();
    if (!categoryName.isEmpty())
        meta << labels.category + u' ' + categoryName.toHtmlEscaped();
    // toHtml returns a complete page, so only its body is taken; otherwise a page would be nested
    // inside the page the caller builds.
    html += meta.join(u" · "_s) + u"</p>\n"_s + bodyOf(doc.toHtml()) + u'\n';
    for (const QString &image : images)
        if (!content.contains(image))
            html += u"<p><img src=\""_s + image.toHtmlEscaped() + u"\" /></p>\n"_s;
    return html;
}

// For printing: links to local images become file addresses (resolved against `base`); an image the
// document cannot load (an address on the network) becomes a link.
QString printableContent(const QString &content, const QString &base)
{
    // Group 1 is the alt text, group 2 the target up to a space or closing parenthesis, group 3
    // whatever follows, such as a title. Group 3 is matched so that it is consumed, but it is not
    // written back.
    static const QRegularExpression image(uR"(!\[([^\]]*)\]\(([^)\s]+)([^)]*)\))"_s);
    QString out;
    qsizetype last = 0;
    auto it = image.globalMatch(content);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(content).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString target = m.captured(2);
        QString file = localFile(target);
        // A target without a colon has no scheme and counts as relative. It is percent-decoded
        // before it meets the file system, and with an empty base it stays unresolved and becomes
        // a link.
        if (file.isEmpty() && !target.contains(u':') && !base.isEmpty())
            file = QDir(base).absoluteFilePath(QUrl::fromPercentEncoding(target.toUtf8()));
        if (!file.isEmpty() && QFileInfo(file).isFile())
            out += u"!["_s + m.captured(1) + u"]("_s + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + u')';
        else
            out += u'[' + (m.captured(1).isEmpty() ? target : m.captured(1)) + u"]("_s + target + u')';
    }
    out += QStringView(content).mid(last);
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only in commit, so a failed open or
// short write leaves an existing file as it was. The error is set only on failure.
bool writeText(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

// The steps build on each other: normalise, replace characters, trim, cut to maxBytes of UTF-8,
// then repair a leading dot, an empty result and a reserved name. The last checks come after the
// cut because cutting can itself produce such a name.
QString safeFileName(const QString &name, int maxBytes, const QString &fallback)
{
    // Composing first makes an accented letter one code point where possible, so equal-looking
    // names become equal and the byte count is that of the final form.
    const QString nfc = name.normalized(QString::NormalizationForm_C);
    QString s;
    s.reserve(nfc.size());
    for (qsizetype i = 0; i < nfc.size(); ++i) {
        const char16_t c = nfc.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < nfc.size() && nfc.at(i + 1).isLowSurrogate()) {
            s += nfc.at(i);
            // The increment consumes the low half here, so the loop does not meet it again as a
            // lone surrogate.
            s += nfc.at(++i);
        } else if (QChar::isSurrogate(c)) {
            s += u'_';  // no file system name holds half a pair
        } else if (c == u'\t' || c == u'\n' || c == u'\r') {
            s += u' ';
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || QStringView(u"<>:\"/\\|?*").contains(QChar(c))) {
            s += u'_';
        } else {
            s += QChar(c);
        }
    }
    s = s.trimmed();
    // Windows drops trailing dots and spaces from names, so the file would otherwise not have the
    // name that was recorded.
    stripTrailingDotsAndSpaces(s);
    // Cut between grapheme clusters (an emoji sequence stays whole), or between code points when one
    // cluster alone is longer than the cap.
    if (s.toUtf8().size() > maxBytes) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
        // keep counts UTF-16 units while bytes counts UTF-8. With a cap of 5, "ab" plus a
        // four-byte emoji stops at keep 2, since 2 + 4 is over the cap.
        qsizetype keep = 0;
        qint64 bytes = 0;
        for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
            const qint64 more = QStringView(s).mid(keep, at - keep).toUtf8().size();
            if (bytes + more > maxBytes)
                break;
            bytes += more;
            keep = at;
        }
        if (keep == 0) {
            for (qsizetype i = 0; i < s.size();) {
                const qsizetype step = s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
                const qint64 more = QStringView(s).mid(i, step).toUtf8().size();
                if (bytes + more > maxBytes)
                    break;
                bytes += more;
                i += step;
                keep = i;
            }
        }
        // The cut may land just behind a space or dot, so the end is stripped again.
        s.truncate(keep);
        stripTrailingDotsAndSpaces(s);
    }
    // A leading dot would hide the file on Unix. One replacement ends the loop: "..a" becomes
    // "_.a".
    while (s.startsWith(u'.'))
        s[0] = u'_';
    if (s.isEmpty())
        s = fallback;
    // The underscore goes right after the reserved word, before any spaces and the first dot,
    // because one at the end would leave the word reserved: "con.txt" becomes "con_.txt" and "nul
    // .txt" becomes "nul_ .txt".
    if (reservedOnWindows(s)) {
        qsizetype end = s.indexOf(u'.');
        if (end < 0)
            end = s.size();
        while (end > 0 && s.at(end - 1) == u' ')
            --end;
        s.insert(end, u'_');
    }
    return s;
}

// Reserves a name without creating the file; a claimed name stays taken even if the write fails.
// Names are compared case-folded, so "Note.md" and "note.md" never share a folder that may later
// be copied to a case-insensitive disk.
QString FileNameSet::claim(const QString &stem, const QString &extension)
{
    if (!m_listed) {
        m_listed = true;
        // The folder is listed once, at the first claim. Hidden and system entries count as well,
        // since they occupy names too.
        const QStringList present = QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : present)
            m_taken.insert(name.toCaseFolded());
    }
    QString candidate = stem + extension;
    // Numbering starts at 2: if "Note.md" is taken, "Note (2).md" is tried, then "Note (3).md".
    // The check on disk catches files that appeared after the listing.
    for (int n = 2; m_taken.contains(candidate.toCaseFolded()) || QFileInfo::exists(QDir(m_folder).filePath(candidate)); ++n)
        candidate = stem + u" ("_s + QString::number(n) + u')' + extension;
    m_taken.insert(candidate.toCaseFolded());
    return candidate;
}

QString ExportReport::text() const
{
    if (!ok)
        return u"Nothing was exported: "_s + error;
    QString t = u"Exported %1 notes (%2 files)%3."_s.arg(notes).arg(files.size()).arg(cancelled ? u", then cancelled"_s : QString());
    for (const QString &p : problems)
        t += u"\n  "_s + p;
    return t;
}

namespace NoteExport {

QString linkTarget(const QString &fileName)
{
    return encodedLink(fileName);
}

// Title and creation date are always written; the other keys appear only when set or true, so a
// missing key means unset or false. The content follows unchanged.
QString markdownFile(const Note &note, const QString &categoryName)
{
    QString fm = u"---\n"_s;
    fm += jsonLine(u"title"_s, note.title);
    fm += jsonLine(u"created"_s, note.createdAt.toIso8601());
    if (note.color)
        fm += jsonLine(u"color"_s, *note.color);
    if (note.categoryId)
        fm += jsonLine(u"categoryId"_s, *note.categoryId);
    if (!categoryName.isEmpty())
        fm += jsonLine(u"categoryName"_s, categoryName);
    if (note.isArchived)
        fm += jsonLine(u"archived"_s, true);
    if (note.isTrashed)
        fm += jsonLine(u"trashed"_s, true);
    if (note.trashedAt)
        fm += jsonLine(u"trashedAt"_s, note.trashedAt->toIso8601());
    if (note.dueDate)
        fm += jsonLine(u"due"_s, note.dueDate->toIso8601());
    if (note.isReminderSet)
        fm += jsonLine(u"reminder"_s, true);
    if (note.isVoiceNote)
        fm += jsonLine(u"voiceNote"_s, true);
    if (note.audioPath)
        fm += jsonLine(u"audio"_s, *note.audioPath);
    if (note.aiSummary)
        fm += jsonLine(u"summary"_s, *note.aiSummary);
    if (note.imagePaths)
        fm += jsonLine(u"images"_s, QCborArray::fromStringList(*note.imagePaths));
    fm += u"---\n"_s;
    return fm + note.content;
}

ExportOptions::Labels labels(const S &strings)
{
    return {.created = strings.exportCreated(), .due = strings.exportDue(), .category = strings.category()};
}

// Image paths go into src attributes as they are, apart from HTML escaping, so the caller must
// have percent-encoded them.
QString htmlPage(const Note &note, const QString &categoryName, const ExportOptions::Labels &labels)
{
    return u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"_s + note.title.toHtmlEscaped()
           + u"</title>\n<style>\n"_s + kStyle + u"</style>\n</head>\n<body dir=\"auto\">\n"_s
           + noteBody(note, note.content, note.imagePaths.value_or(QStringList()), categoryName, labels, false)
           + u"</body>\n</html>\n"_s;
}

// All notes go into one document, and each after the first starts on a new page. Listed images
// that are not existing local files are left out.
void print(const QList<Note> &notes, QPagedPaintDevice &device, const QString &baseFolder,
           const QHash<QString, QString> &categoryNames, const ExportOptions::Labels &labels)
{
    QString html = u"<html><head><style>"_s + kStyle + u"</style></head><body>"_s;
    bool first = true;
    for (const Note &note : notes) {
        QStringList images;
        for (const QString &image : note.imagePaths.value_or(QStringList())) {
            const QString file = localFile(image);
            if (!file.isEmpty() && QFileInfo(file).isFile())
                images << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        }
        html += noteBody(note, printableContent(note.content, baseFolder), images,
                         categoryNames.value(note.categoryId.value_or(QString())), labels, !first);
        first = false;
    }
    html += u"</body></html>"_s;
    QTextDocument doc;
    // The trailing slash marks the base as a folder; without it, relative addresses would resolve
    // against its parent.
    if (!baseFolder.isEmpty())
        doc.setBaseUrl(QUrl::fromLocalFile(QDir(baseFolder).absolutePath() + u'/'));
    doc.setHtml(html);
    doc.print(&device);
}

ExportReport exportNotes(const QList<Note> &notes, const QString &folder, const ExportOptions &options)
{
    ExportReport report;
    QDir dir(folder);
    if (!dir.mkpath(u"."_s)) {
        report.error = u"the folder %1 cannot be created"_s.arg(folder);
        return report;
    }
    if (!QFileInfo(dir.absolutePath()).isWritable()) {
        report.error = u"the folder %1 cannot be written"_s.arg(folder);
        return report;
    }
    // From here on failures no longer clear ok; they are collected in problems. Before this point
    // nothing has been exported.
    report.ok = true;
    // One set serves all notes and attachments, so two notes with the same title, or an attachment
    // named like a note, get different files.
    FileNameSet names(dir.absolutePath());
    const int total = int(notes.size());
    for (int i = 0; i < total; ++i) {
        // Checked between notes, so a started note is finished and files already written stay.
        if (options.cancel && options.cancel->load()) {
            report.cancelled = true;
            break;
        }
        // A copy, because copyBeside rewrites its content and paths while the caller's list stays
        // as it is.
        Note note = notes.at(i);
        const QString noteStem = stem(note);
        const QString category = options.categoryNames.value(note.categoryId.value_or(QString()));

        if (options.format == ExportFormat::Pdf) {
            const QString name = names.claim(noteStem, u".pdf"_s);
            const QString path = dir.filePath(name);
            {
                // The inner scope destroys the writer, which finishes the PDF, before the file
                // size is read below. A missing file also reports size 0.
                QPdfWriter writer(path);
                writer.setTitle(note.title);
                writer.setCreator(u"Tavrix Notes"_s);
                writer.setPageSize(QPageSize(QPageSize::A4));
                print({note}, writer, QString(), options.categoryNames, options.labels);
            }
            if (QFileInfo(path).size() > 0) {
                report.files << path;
                ++report.notes;
            } else {
                report.problems << u"%1: the PDF could not be written"_s.arg(path);
            }
        } else {
            // Local attachments are copied beside the note, and the content links the copies.
            auto copyBeside = [&](const QString &reference) -> QString {
                const QString file = localFile(reference);
                if (file.isEmpty())
                    return reference;
                const QFileInfo info(file);
                if (!info.isFile()) {
                    report.problems << u"%1: the attachment %2 is missing, its address is kept"_s.arg(note.title, file);
                    return reference;
                }
                // suffix is what follows the last dot and completeBaseName all before it:
                // "a.tar.gz" gives "a.tar" and ".gz". Each is made safe on its own, so shortening
                // a long base name cannot cut off the extension.
                const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + safeFileName(info.suffix(), 20, QString());
                const QString copy = names.claim(safeFileName(info.completeBaseName(), 150, u"attachment"_s), suffix);
                if (!QFile::copy(file, dir.filePath(copy))) {
                    report.problems << u"%1: the attachment %2 could not be copied, its address is kept"_s.arg(note.title, file);
                    return reference;
                }
                report.files << dir.filePath(copy);
                const QString link = encodedLink(copy);
                QString content = note.content;
                // The content may spell the same file as the reference, a plain or encoded file
                // address, or a bare path. Matching from "](" to the closing character keeps
                // "a.png" from matching inside a longer target; the three replacements cover a
                // bare target, one followed by a title and one in angle brackets.
                for (const QString &form : {reference, QUrl::fromLocalFile(file).toString(), QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded), file}) {
                    content.replace(u"]("_s + form + u')', u"]("_s + link + u')');
                    content.replace(u"]("_s + form + u' ', u"]("_s + link + u' ');
                    content.replace(u"](<"_s + form + u">)"_s, u"]("_s + link + u')');
                }
                note.content = content;
                // Returns the plain file name, which suits front matter; the HTML branch encodes
                // it later.
                return copy;
            };
            // Attachments are handled before the text is built, because copying changes both the
            // paths and the links that text contains.
            if (note.imagePaths) {
                QStringList images;
                for (const QString &image : *note.imagePaths)
                    images << copyBeside(image);
                note.imagePaths = images;
            }
            if (note.audioPath)
                note.audioPath = copyBeside(*note.audioPath);

            const bool markdown = options.format == ExportFormat::Markdown;
            const QString name = names.claim(noteStem, markdown ? u".md"_s : u".html"_s);
            QString error;
            QString text;
            if (markdown) {
                text = markdownFile(note, category);
            } else {
                Note shown = note;
                if (shown.imagePaths) {
                    QStringList links;
                    // A colon marks an address that was kept; copied names have none, since
                    // safeFileName replaces it. Encoding a copy's name gives the same text
                    // copyBeside put into the content, so noteBody recognises the image as already
                    // linked.
                    for (const QString &image : *shown.imagePaths)
                        links << (image.contains(u':') ? image : encodedLink(image));
                    shown.imagePaths = links;
                }
                text = htmlPage(shown, category, options.labels);
            }
            if (writeText(dir.filePath(name), text.toUtf8(), &error)) {
                report.files << dir.filePath(name);
                ++report.notes;
            } else {
                report.problems << u"%1: %2"_s.arg(dir.filePath(name), error);
            }
        }
        // Called after failed notes too, so the count reaches the total unless the export is
        // cancelled.
        if (options.progress)
            options.progress(i + 1, total);
    }
    qCDebug(lcExport) << "exported" << report.notes << "of" << total << "notes into" << folder;
    return report;
}

} // namespace NoteExport

} // namespace tavrix
