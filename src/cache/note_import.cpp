/*
 * Turns a folder of Markdown and text files into notes with attachments, and later points the
 * notes' links at the uploaded copies. readFolder collects the paths first, then decodes each note
 * file and passes its text to parseNoteFile, which touches no file system and only names what the
 * note refers to. readFolder then looks those names up on disk. A relative reference is brought to
 * one normal form before it is stored, and that form is the key shared by the parsed note, its
 * attachments and the map given to resolved(). A problem with one file goes to the report's
 * skipped list and does not end the import.
 */
#include "cache/note_import.h"

#include "cache/note_export.h"
#include "models/json_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcImport, "tavrix.import")

namespace tavrix {

using namespace Qt::StringLiterals;

namespace {

// A link to a file beside the note: no scheme, not absolute.
bool relativeReference(const QString &ref)
{
    // A leading '#' points within the note itself, so there is no file to look for.
    if (ref.isEmpty() || ref.startsWith(u'/') || ref.startsWith(u'\\') || ref.startsWith(u'#'))
        return false;
    // A Windows drive such as "C:" also matches as a scheme, so "C:\pics\a.png" is not taken as
    // relative.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*:"_s);
    return !scheme.match(ref).hasMatch();
}

// A relative reference as a path: percent-decoded, "./" and duplicate separators gone.
QString referencePath(const QString &raw)
{
    QString ref = raw.trimmed();
    if (ref.startsWith(u'<') && ref.endsWith(u'>'))
        ref = ref.mid(1, ref.size() - 2);
    // Decoding comes before cleaning, so an encoded "%2E%2E/" is treated like a plain "../".
    // "./img/My%20Pic.png" becomes "img/My Pic.png". A leading "../" survives cleanPath, which is
    // why readFolder still checks where the file lies.
    return QDir::cleanPath(QUrl::fromPercentEncoding(ref.toUtf8()));
}

// The image links of Markdown content, their targets as written.
QStringList imageLinks(const QString &content)
{
    // The target is either "<...>", which may hold spaces, or a run without spaces or ')'. An
    // optional title after it is matched but not captured: ![a](<my pic.png> "Trip") gives "<my
    // pic.png>", brackets included.
    static const QRegularExpression image(uR"(!\[[^\]\n]*\]\(\s*(<[^>\n]+>|[^)\s]+)[^)\n]*\))"_s);
    QStringList out;
    auto it = image.globalMatch(content);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// Reads a front matter value as JSON. None means it did not parse, which parseNoteFile takes as
// unquoted YAML text, so a parse failure is an ordinary result here and not an error.
std::optional<QCborValue> frontValue(const QString &text)
{
    try {
        return json::parse(text.toUtf8());
    } catch (const RecordError &) {
        return std::nullopt;
    }
}

// The title of a "# " heading line, or empty.
QString headingTitle(QStringView line)
{
    // Only a level-one heading passes: "## Part" has no space after its first '#'. A lone "#"
    // passes too but ends up as an empty title.
    if (!line.startsWith(u"# "_s) && line != u"#"_s)
        return QString();
    QString t = line.mid(1).trimmed().toString();
    // a closing sequence of '#' ("# Title #")
    static const QRegularExpression closing(u"\\s+#+$"_s);
    // The closing '#' run needs white space before it, so "# Title ##" gives "Title" while "#
    // Learn C#" keeps its last character.
    t.remove(closing);
    return t == u"#"_s ? QString() : t;
}

// Both paths must be canonical, since this compares text only. The added '/' keeps
// "/home/notes-old/a.md" from counting as inside "/home/notes".
bool inside(const QString &path, const QString &root)
{
    return path.startsWith(root + u'/');
}

} // namespace

// A path wins over bytes. The file is opened on each call and not during the import, so a folder
// import holds only paths in memory; a file gone since then gives the same empty result as an
// empty file.
QByteArray ImportAttachment::data() const
{
    if (path.isEmpty())
        return bytes;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Works on a copy, so the imported note keeps its references and can be resolved again with
// another map.
Note ImportedNote::resolved(const QHash<QString, QString> &addressByReference) const
{
    Note n = note;
    QString content = n.content;
    for (auto it = addressByReference.cbegin(); it != addressByReference.cend(); ++it) {
        const QString &ref = it.key();
        const QString target = u"]("_s + it.value();
        // The map's keys are in normal form while the content still has its links as written, so
        // the likely spellings are tried in turn. Matching from "](" up to ')' or a space keeps
        // the key "a.png" from changing "](b/a.png)" or "](a.png.bak)".
        for (const QString &form : {ref, NoteExport::linkTarget(ref), u"./"_s + ref, u"./"_s + NoteExport::linkTarget(ref)}) {
            content.replace(u"]("_s + form + u')', target + u')');
            content.replace(u"]("_s + form + u' ', target + u' ');
        }
        // The bracketed form is replaced together with its brackets, leaving the address bare.
        content.replace(u"](<"_s + ref + u">)"_s, target + u')');
        content.replace(u"](<"_s + ref + u"> "_s, target + u' ');
    }
    n.content = content;
    // Three cases: a key in the map gives its address, a relative reference without one gives
    // none, and anything else, such as a web address, is returned unchanged.
    auto address = [&](const QString &ref) -> std::optional<QString> {
        const auto it = addressByReference.constFind(ref);
        if (it != addressByReference.cend())
            return *it;
        if (relativeReference(ref))
            return std::nullopt;  // an attachment that was not uploaded
        return ref;
    };
    if (n.imagePaths) {
        QStringList images;
        for (const QString &ref : *n.imagePaths)
            if (const auto a = address(ref))
                images << *a;
        n.imagePaths = images;
    }
    if (n.audioPath) {
        // Without its recording the note becomes an ordinary one, so no voice note is created with
        // nothing to play.
        n.audioPath = address(*n.audioPath);
        if (!n.audioPath)
            n.isVoiceNote = false;
    }
    return n;
}

QString ImportReport::text() const
{
    QString t = u"Imported %1 notes."_s.arg(notes.size());
    if (cancelled)
        t += u" Cancelled before the end."_s;
    if (!error.isEmpty())
        t += u'\n' + error;
    for (const SkippedEntry &s : skipped)
        t += u"\n  "_s + s.what + u": "_s + s.detail;
    return t;
}

namespace NoteImport {

// The title comes from the front matter, else from the first heading (Markdown only), else from
// fileStem. For a .txt file neither front matter nor image links are looked for, and the text
// becomes the content unchanged apart from a leading byte order mark.
ParsedFile parseNoteFile(const QString &input, const QString &fileStem, bool markdown, const DateTime &created)
{
    ParsedFile out;
    QString text = input;
    // A byte order mark would otherwise stand before the "---" and hide the front matter.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Note &note = out.note;
    note.createdAt = created;
    std::optional<QString> title;
    QString content = text;

    if (markdown && (text.startsWith(u"---\n"_s) || text.startsWith(u"---\r\n"_s))) {
        const qsizetype first = text.indexOf(u'\n') + 1;
        qsizetype at = first;
        // Stays -1 until a closing "---" or "..." line is found. A note that merely begins with a
        // rule and never closes it keeps its whole text as content.
        qsizetype close = -1;
        qsizetype after = -1;
        while (at < text.size()) {
            qsizetype end = text.indexOf(u'\n', at);
            const qsizetype next = end < 0 ? text.size() : end + 1;
            if (end < 0)
                end = text.size();
            QStringView line = QStringView(text).mid(at, end - at);
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line == u"---"_s || line == u"..."_s) {
                close = at;
                after = next;
                break;
            }
            at = next;
        }
        if (close >= 0) {
            out.hadFrontMatter = true;
            content = text.mid(after);
            const QStringList lines = text.mid(first, close - first).split(u'\n');
            for (QString line : lines) {
                if (line.endsWith(u'\r'))
                    line.chop(1);
                const qsizetype colon = line.indexOf(u':');
                // Indented lines belong to a nested YAML value and are passed over. The colon test
                // comes first: a colon past position 0 means the line is not empty, so at(0) is
                // valid.
                if (colon <= 0 || line.at(0).isSpace())
                    continue;
                const QString key = line.left(colon).trimmed();
                // Only the first colon separates, so "title: Plan: day 1" gives "Plan: day 1".
                const QString raw = line.mid(colon + 1).trimmed();
                const auto v = frontValue(raw);
                // YAML without quotes: the text as it stands
                const QString textValue = v ? (v->isString() ? v->toString() : QString()) : raw;
                // Only a JSON true sets a flag; YAML spellings such as "yes" count as false.
                const bool flag = v && v->isTrue();
                auto date = [&]() { return DateTime::parse(textValue); };
                if (key == u"title"_s) {
                    // An empty quoted title still counts as given, so a note without a title does
                    // not pick up a heading from its content.
                    title = textValue;
                } else if (key == u"created"_s || key == u"date"_s) {
                    // A date that does not parse leaves the creation time passed in by the caller.
                    if (const auto d = date())
                        note.createdAt = *d;
                } else if (key == u"color"_s && !textValue.isEmpty()) {
                    note.color = textValue;
                } else if (key == u"categoryId"_s && !textValue.isEmpty()) {
                    note.categoryId = textValue;
                } else if (key == u"categoryName"_s && !textValue.isEmpty()) {
                    out.categoryName = textValue;
                } else if (key == u"archived"_s) {
                    note.isArchived = flag;
                } else if (key == u"trashed"_s) {
                    note.isTrashed = flag;
                } else if (key == u"trashedAt"_s) {
                    note.trashedAt = date();
                } else if (key == u"due"_s) {
                    note.dueDate = date();
                } else if (key == u"reminder"_s) {
                    note.isReminderSet = flag;
                } else if (key == u"voiceNote"_s) {
                    note.isVoiceNote = flag;
                } else if (key == u"audio"_s && !textValue.isEmpty()) {
                    note.audioPath = textValue;
                    if (relativeReference(textValue))
                        out.recordingReference = referencePath(textValue);
                    // audioPath must equal recordingReference exactly, because resolved() looks it
                    // up by that text. An absolute address is kept as written.
                    note.audioPath = out.recordingReference.value_or(textValue);
                } else if (key == u"summary"_s && !textValue.isEmpty()) {
                    note.aiSummary = textValue;
                } else if (key == u"images"_s && v && v->isArray()) {
                    QStringList images;
                    for (const QCborValue &image : v->toArray()) {
                        if (!image.isString() || image.toString().isEmpty())
                            continue;
                        QString ref = image.toString();
                        if (relativeReference(ref)) {
                            ref = referencePath(ref);
                            if (!out.imageReferences.contains(ref))
                                out.imageReferences << ref;
                        }
                        // The note's own list keeps its order and repeats, while imageReferences
                        // holds each file once so it is attached once.
                        images << ref;
                    }
                    note.imagePaths = images;
                }
            }
        }
    }

    if (!title && markdown) {
        // The first "# " heading; its line leaves the content when it is the first line with text.
        qsizetype at = 0;
        // True while only blank lines have been seen. "# Plan\n\nBuy milk" gives the title "Plan"
        // and the content "Buy milk"; with "Hello" above the heading, the title is still "Plan"
        // but the heading stays in the content.
        bool firstText = true;
        while (at < content.size()) {
            qsizetype end = content.indexOf(u'\n', at);
            if (end < 0)
                end = content.size();
            QStringView line = QStringView(content).mid(at, end - at);
            if (line.endsWith(u'\r'))
                line.chop(1);
            const QString heading = headingTitle(line);
            if (!heading.isEmpty()) {
                title = heading;
                if (firstText) {
                    qsizetype rest = end;
                    while (rest < content.size() && (content.at(rest) == u'\n' || content.at(rest) == u'\r'))
                        ++rest;
                    // Removes from the start, so blank lines above the heading go with it, as do
                    // the line breaks after it.
                    content.remove(0, rest);
                }
                break;
            }
            if (!line.trimmed().isEmpty())
                firstText = false;
            at = end + 1;
        }
    }
    note.title = title.value_or(fileStem);
    note.content = content;
    if (markdown) {
        for (const QString &link : imageLinks(content)) {
            QString ref = link;
            // The brackets go before the test below, since "<https:" would not be recognised as a
            // scheme.
            if (ref.startsWith(u'<'))
                ref = ref.mid(1, ref.size() - 2);
            if (!relativeReference(ref))
                continue;
            ref = referencePath(ref);
            if (!out.imageReferences.contains(ref))
                out.imageReferences << ref;
        }
    }
    return out;
}

ImportReport readFolder(const QString &folder, const ImportOptions &options)
{
    ImportReport report;
    const QFileInfo rootInfo(folder);
    if (!rootInfo.isDir()) {
        report.error = u"%1 is not a folder"_s.arg(folder);
        return report;
    }
    // Links in the folder's own path are resolved here, so that inside() compares like with like.
    const QString root = rootInfo.canonicalFilePath();
    const ImportLimits &limits = options.limits;

    // Every file below the folder, hidden ones and links leaving it passed over.
    QStringList noteFiles;
    QStringList otherFiles;
    // A std::function because the lambda calls itself. Entries come sorted by name, files and
    // folders alike, which fixes the order of the notes.
    std::function<void(const QString &, int)> walk = [&](const QString &dir, int depth) {
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &e : entries) {
            if (e.isDir()) {
                // Not following linked folders also keeps a link to a parent folder from sending
                // the walk in circles.
                if (e.isSymLink())
                    continue;
                // The imported folder is depth 0, so with a limit of 8 files eight levels down are
                // still read.
                if (depth < limits.depth)
                    walk(e.filePath(), depth + 1);
                continue;
            }
            const QString canonical = e.canonicalFilePath();
            const QString shown = QDir(rootInfo.absoluteFilePath()).relativeFilePath(e.absoluteFilePath());
            // canonicalFilePath is empty when the target does not exist, so a dangling link is
            // refused here as well.
            if (canonical.isEmpty() || !inside(canonical, root)) {
                report.skipped.append({shown, SkipReason::OutsideFolder, u"a link to a file outside the folder"_s});
                continue;
            }
            if (!e.isFile())
                continue;
            const QString suffix = e.suffix().toLower();
            if (suffix == u"md"_s || suffix == u"markdown"_s || suffix == u"txt"_s)
                noteFiles << e.absoluteFilePath();
            else
                otherFiles << canonical;
        }
    };
    walk(rootInfo.absoluteFilePath(), 0);

    // Canonical paths, like those in otherFiles, so a file reached through a link or a "../" is
    // recognised as the same one.
    QSet<QString> usedFiles;
    QMimeDatabase mimes;
    const int total = int(noteFiles.size());
    for (int i = 0; i < total; ++i) {
        if (options.cancel && options.cancel->load()) {
            report.cancelled = true;
            break;
        }
        const QFileInfo info(noteFiles.at(i));
        const QString shown = QDir(rootInfo.absoluteFilePath()).relativeFilePath(info.absoluteFilePath());
        if (options.progress)
            options.progress(i, total);
        if (report.notes.size() >= limits.notes) {
            report.skipped.append({shown, SkipReason::TooManyNotes,
                                   u"more than %1 notes in one import: the rest were not read"_s.arg(limits.notes)});
            // One entry stands for the rest; the notes already read are kept.
            break;
        }
        if (info.size() > limits.fileBytes) {
            report.skipped.append({shown, SkipReason::TooLarge, u"larger than %1 MiB"_s.arg(limits.fileBytes >> 20)});
            continue;
        }
        QFile f(info.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly)) {
            report.skipped.append({shown, SkipReason::Unreadable, f.errorString()});
            continue;
        }
        // Asks for one byte over the limit, so a file that grew after the size check is noticed
        // without being read whole. With 16 MiB that is at most 16777217 bytes.
        const QByteArray bytes = f.read(limits.fileBytes + 1);
        if (bytes.size() > limits.fileBytes) {
            report.skipped.append({shown, SkipReason::TooLarge, u"larger than %1 MiB"_s.arg(limits.fileBytes >> 20)});
            continue;
        }
        if (bytes.contains('\0')) {
            report.skipped.append({shown, SkipReason::BinaryData, u"holds binary data, not text"_s});
            continue;
        }
        // Stateless makes a sequence cut off at the end of the file an error, where a stateful
        // decoder would wait for more input.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (utf8.hasError()) {
            // Latin-1 gives every byte a character, so this cannot fail. The note is still
            // imported; its entry in skipped is only a notice.
            text = QString::fromLatin1(bytes);
            report.skipped.append({shown, SkipReason::NotUtf8, u"not UTF-8: read as Latin-1"_s});
        }
        const bool markdown = info.suffix().toLower() != u"txt"_s;
        const DateTime modified = DateTime::fromQDateTime(info.lastModified().toUTC());
        // completeBaseName drops only the last suffix: "trip.2024.md" gives "trip.2024".
        ParsedFile parsed = parseNoteFile(text, info.completeBaseName(), markdown, modified);

        ImportedNote imported;
        imported.source = shown;
        imported.categoryName = parsed.categoryName;
        // Finds a reference from the note's own folder and adds it as an attachment. A refusal is
        // reported and leaves the note itself in place; its reference then has no attachment to
        // upload.
        auto attach = [&](const QString &ref, ImportAttachment::Kind kind) -> bool {
            const QString path = QDir::cleanPath(info.absoluteDir().filePath(ref));
            const QFileInfo file(path);
            const QString canonical = file.canonicalFilePath();
            if (canonical.isEmpty() || !file.isFile()) {
                report.skipped.append({shown, SkipReason::MissingResource,
                                       u"links %1, which is not in the folder"_s.arg(ref)});
                return false;
            }
            // Tested on the canonical path, so "../pics/a.png" is accepted while it stays below
            // the root, and a link inside the folder that leads out of it is not.
            if (!inside(canonical, root)) {
                report.skipped.append({shown, SkipReason::OutsideFolder,
                                       u"links %1, outside the imported folder: not taken"_s.arg(ref)});
                return false;
            }
            if (file.size() > limits.attachmentBytes) {
                report.skipped.append({shown, SkipReason::TooLarge,
                                       u"%1 is larger than %2 MiB"_s.arg(ref).arg(limits.attachmentBytes >> 20)});
                return false;
            }
            ImportAttachment a;
            a.kind = kind;
            a.reference = ref;
            a.fileName = file.fileName();
            // The path that was checked, not the one written in the note, is what data() opens
            // later.
            a.path = canonical;
            a.mime = mimes.mimeTypeForFile(canonical).name();
            imported.attachments.append(a);
            usedFiles.insert(canonical);
            return true;
        };
        for (const QString &ref : std::as_const(parsed.imageReferences))
            attach(ref, ImportAttachment::Kind::Image);
        if (parsed.recordingReference)
            attach(*parsed.recordingReference, ImportAttachment::Kind::Recording);
        imported.note = parsed.note;
        report.notes.append(imported);
    }
    if (options.progress && !report.cancelled)
        options.progress(total, total);
    // Runs after the loop because a later note may link a file that earlier ones do not.
    for (const QString &file : std::as_const(otherFiles))
        if (!usedFiles.contains(file))
            report.skipped.append({QDir(root).relativeFilePath(file), SkipReason::NotNoteFile,
                                   u"not a Markdown or text file, and no note links it"_s});
    qCDebug(lcImport) << "read" << report.notes.size() << "notes from" << folder;
    return report;
}

} // namespace NoteImport

} // namespace tavrix
