#pragma once

#include "models/note.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QIODevice;

// Notes brought in from other programs: a folder of Markdown or text files (the export's own files read
// back with every field) and Evernote's ENEX export. The readers only read: the notes they give go through
// the normal create path, their attachments through the upload.
namespace tavrix {

// A file to upload for an imported note.
struct ImportAttachment
{
    enum class Kind { Image, Recording };
    Kind kind = Kind::Image;
    QString reference;  // how the note's content (and the export's front matter) names it
    QString fileName;   // the name to upload it under
    QString path;       // a local file (folder import); empty when the bytes are given
    QByteArray bytes;   // the data (ENEX); empty when path is given
    QString mime;
    // The bytes, or the file's content (empty when it cannot be read).
    QByteArray data() const;
};

struct ImportedNote
{
    // id 0; imagePaths and audioPath name attachments by their references until resolved.
    Note note;
    QString source;          // the file, or "export.enex, note 3"
    std::optional<QString> categoryName;  // as the export wrote it, for a category id unknown here
    QList<ImportAttachment> attachments;

    // The note to create once the attachments are uploaded: every link to a reference in the content
    // points to its address, and so do imagePaths and audioPath; a reference missing from the map leaves
    // imagePaths (and audioPath), its links in the content stay as they are. Addresses are kept.
    Note resolved(const QHash<QString, QString> &addressByReference) const;
};

enum class SkipReason {
    NotNoteFile,      // not .md, .markdown or .txt, and no attachment of a note
    Unreadable,       // cannot be opened or read
    TooLarge,         // a file, a note's content or an attachment beyond its cap
    BinaryData,       // a text file holding NUL bytes
    MalformedXml,     // a note's content that is not well-formed
    DeclaresEntities, // an XML document with its own entity declarations
    BadBase64,        // a resource whose data does not decode
    UnsupportedType,  // a resource neither an image nor a recording
    MissingResource,  // content referring to a resource the note lacks
    OutsideFolder,    // a link to a file outside the imported folder
    TooManyNotes,
    Encrypted,        // encrypted text, left out of the content
    NotUtf8,          // read as Latin-1
    Cancelled,
};

struct SkippedEntry
{
    QString what;    // a file, a note, a resource
    SkipReason reason;
    QString detail;  // English, for the log and the command line
};

struct ImportLimits
{
    qint64 fileBytes = qint64(16) << 20;        // one Markdown or text file
    qint64 enexBytes = qint64(1) << 30;         // one ENEX file
    qint64 contentBytes = qint64(8) << 20;      // a note's content (ENML) in UTF-8
    qint64 attachmentBytes = qint64(64) << 20;  // one image, recording or decoded resource
    int notes = 100000;                          // notes in one import
    int depth = 8;                               // sub-folders below the imported one
};

struct ImportOptions
{
    ImportLimits limits;
    // Steps done of all steps (total 0 while not known): files of a folder, before each file and at the
    // end; kilobytes of an ENEX file after each note (notes read, of 0, for a device without a size).
    std::function<void(int done, int total)> progress;
    // Checked between files and notes: set, the import stops and gives what it has read.
    const std::atomic<bool> *cancel = nullptr;
    // The creation time of notes that carry none (a file's modification time comes first).
    std::optional<DateTime> now;
};

struct ImportReport
{
    QList<ImportedNote> notes;
    QList<SkippedEntry> skipped;  // what was left out, whole or in part, and why
    QString error;                // the source as a whole could not be read (the notes before it are kept)
    bool cancelled = false;
    // "Imported N notes." and a line per skipped entry (English).
    QString text() const;
};

namespace NoteImport {

// The notes of a folder: every .md, .markdown and .txt file (hidden ones and symbolic links to folders
// passed over), sub-folders down to limits.depth. A file written by NoteExport gives back its note with
// every field from its front matter; any other file takes its title from the first "# " heading (the
// heading's line then leaves the content when it is the first line with text) or else from its file name,
// and its creation time from the file's modification time. Images linked relatively from the content (or
// listed in the front matter) that lie in the folder are attachments; links leaving the folder are not
// followed. Text that is not UTF-8 is read as Latin-1 (listed).
ImportReport readFolder(const QString &folder, const ImportOptions &options = {});

// One file's text as a note (the part of readFolder that needs no file system). `fileStem` gives the title
// when nothing else does; the returned attachment references are relative links as written.
struct ParsedFile
{
    Note note;
    std::optional<QString> categoryName;
    QStringList imageReferences;              // relative references, in order, each once
    std::optional<QString> recordingReference;
    bool hadFrontMatter = false;
};
ParsedFile parseNoteFile(const QString &text, const QString &fileStem, bool markdown, const DateTime &created);

// An Evernote export. Never resolves a DTD or an external entity, refuses a document that declares entities
// of its own, and caps every size in options.limits; a note that cannot be read is skipped with its reason,
// and a file that ends early keeps the notes before the damage. `sourceName` names the file in the report.
ImportReport readEnex(QIODevice &device, const QString &sourceName, const ImportOptions &options = {});
ImportReport readEnex(const QByteArray &bytes, const QString &sourceName, const ImportOptions &options = {});

// Evernote's note markup (ENML) as Markdown. `mediaReference` gives the reference of an <en-media> by its
// hash, empty to leave it out; problems are appended to `skipped` (what: `what`).
struct EnmlResult
{
    QString markdown;
    bool ok = true;  // false: not well-formed, or declares entities (markdown is empty then)
    bool declaresEntities = false;
    QString error;
};
EnmlResult enmlToMarkdown(const QString &enml, const std::function<QString(const QString &hash)> &mediaReference,
                          QList<SkippedEntry> *skipped = nullptr, const QString &what = {});

} // namespace NoteImport

} // namespace tavrix
