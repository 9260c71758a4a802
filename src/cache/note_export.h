#pragma once

#include "models/note.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QPagedPaintDevice;

// Notes written out as files for other programs and for printing: Markdown with a front matter that
// NoteImport reads back, HTML and PDF (QTextDocument, QPdfWriter).
namespace tavrix {

class S;

// A file name that every system takes: <>:"/\|?* and control characters become '_', a leading dot
// too (no hidden files); trailing dots and spaces go; Windows' reserved device names (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, also before an extension) get '_' after them; NFC; at most maxBytes of UTF-8, cut
// between grapheme clusters. An empty result is `fallback`.
QString safeFileName(const QString &name, int maxBytes = 200, const QString &fallback = QStringLiteral("Untitled"));

// The names taken in one export folder: a name already taken there or on disk (compared without case,
// as Windows and macOS do) becomes "Name (2).ext", "Name (3).ext", ...
class FileNameSet
{
public:
    explicit FileNameSet(QString folder) : m_folder(std::move(folder)) {}
    // `stem` must be a safeFileName already; `extension` with its dot (".md") or empty.
    QString claim(const QString &stem, const QString &extension);

private:
    QString m_folder;
    QSet<QString> m_taken;  // case-folded
    bool m_listed = false;
};

enum class ExportFormat { Markdown, Html, Pdf };

struct ExportOptions
{
    ExportFormat format = ExportFormat::Markdown;
    // Category names by id, written beside the id (the import maps a name when the id is unknown there).
    QHash<QString, QString> categoryNames;
    // After each note: how many are done of how many.
    std::function<void(int done, int total)> progress;
    // Checked between notes: set, the export stops after the note it is writing (its files are complete).
    const std::atomic<bool> *cancel = nullptr;
    // The words of the HTML and PDF header line, in the language of the screens.
    struct Labels { QString created = QStringLiteral("Created"); QString due = QStringLiteral("Due");
                    QString category = QStringLiteral("Category"); } labels;
};

struct ExportReport
{
    bool ok = false;       // false: the folder could not be used (error), nothing was written
    bool cancelled = false;
    QString error;
    int notes = 0;         // notes written
    QStringList files;     // every file written, notes and attachments
    QStringList problems;  // attachments that were not copied, files that failed
    QString text() const;  // English, for the log and the command line
};

namespace NoteExport {

// A file name as a Markdown link target: '%', spaces, parentheses and angle brackets percent-encoded.
QString linkTarget(const QString &fileName);

// Writes `notes` into `folder` (created when missing; files there are never overwritten), one file per note
// named after its title. Markdown: a front matter of the note's fields (below), then the content exactly.
// Images and the recording that are local files (a path or a file: address) are copied beside the note's
// file and every link to them in the content is rewritten to the copy's name; other addresses stay. HTML
// and PDF: the title, the dates and the content (Markdown rendered) with its images. Needs a
// QGuiApplication for HTML and PDF (fonts).
ExportReport exportNotes(const QList<Note> &notes, const QString &folder, const ExportOptions &options = {});

// The front matter: "---", one "key: value" line per field set, values in JSON (so YAML readers take them
// too), "---". Keys: title, created, color, categoryId, categoryName, archived, trashed, trashedAt, due,
// reminder, voiceNote, audio, summary, images. The id and the device fields are left out (a note imported
// is a new note of the device that imports it), and so are pinned and favourite, which are this device's
// own choices and no part of the note.
QString markdownFile(const Note &note, const QString &categoryName = {});

// The header words in the language of `strings`.
ExportOptions::Labels labels(const S &strings);

// The note as a whole HTML page (title, dates, content) with a small stylesheet; image links as they are.
QString htmlPage(const Note &note, const QString &categoryName = {}, const ExportOptions::Labels &labels = {});

// Every note on the device, each from a new page (a QPdfWriter, or a QPrinter from Qt Print Support's
// dialog). `baseFolder` resolves relative image links. Needs a QGuiApplication.
void print(const QList<Note> &notes, QPagedPaintDevice &device, const QString &baseFolder = {},
           const QHash<QString, QString> &categoryNames = {}, const ExportOptions::Labels &labels = {});

} // namespace NoteExport

} // namespace tavrix
