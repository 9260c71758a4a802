#pragma once

#include "cache/box_format.h"

#include <QString>
#include <QStringList>

// Bringing the boxes of an earlier client into this profile's store, and writing them back out.
namespace tavrix::box {

// The three boxes, by name.
extern const QStringList kBoxNames;

// One source file as it was when it was read.
struct FileIdentity
{
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    QByteArray sha256;  // hex
};

// What a folder holds of one box, read without changing any file: the files named after the box
// (with any single extension) are parsed; the one with the most good bytes is the data file (a
// compaction copy only ever holds a part of it, and when it is the only file it takes its place);
// empty files and files without a good frame (the lock file) are passed over. Only regular files are read
// (a symbolic link is followed to one), each at most kLargestBoxFile bytes: devices, FIFOs, sockets,
// folders, files that cannot be opened and larger files are passed over and listed with the reason, never
// read (a FIFO is not even waited for at its opening).
inline constexpr qint64 kLargestBoxFile = qint64(1) << 30;
struct BoxSource
{
    QString box;
    QString dataPath;          // empty when the folder holds no file of the box with frames
    FileIdentity identity;
    QStringList otherFiles;    // the lock file, compaction copies and files without frames
    QStringList passedOver;    // "PATH: reason" for each file that was not read
    bool lockedElsewhere = false;
    FrameRead read;
    Contents contents;
    bool found() const { return !dataPath.isEmpty(); }
    bool anyFile() const { return found() || !otherFiles.isEmpty() || !passedOver.isEmpty(); }
};
BoxSource readBoxSource(const QString &folder, const QString &box);

struct ImportReport
{
    bool ok = false;             // false: nothing was stored (see error)
    bool alreadyImported = false;  // these files went into this profile before: nothing was done
    QString error;
    QList<FileIdentity> files;
    int notes = 0;
    int idSets = 0;      // pinned, favourite, archived and trashed ids, counted together
    int noteMaps = 0;    // colour and category choices, counted together
    int settings = 0;
    int ops = 0;
    QStringList problems;  // what was not taken as it stands: damaged ends, skipped entries, unknown keys
    QString text() const;  // the report for the user (English)
};

// Imports the boxes found in `folder` into the open profile in one transaction: the notes, the id sets
// and maps, the settings and the queued operations with their attempts and errors. Refuses (nothing
// stored) when a box is open in another program, when the profile already holds notes or queued changes,
// or when the folder holds no box; does nothing when these very files were imported before. Never writes
// to the folder.
ImportReport importFolder(const QString &folder);

// At the start of a profile whose store holds nothing yet (no notes, queue, owner or earlier import):
// imports the boxes of the documents folder, if it holds any. Returns the report when it tried.
std::optional<ImportReport> importAtFirstStart();

// The folder the earlier clients kept their boxes in: the user's documents folder, or TAVRIX_DOCUMENTS_DIR,
// or what setDocumentsFolder gave (tests).
QString documentsFolder();
void setDocumentsFolder(const QString &folder);

struct ExportReport
{
    bool ok = false;
    QString error;
    QStringList files;
    int notes = 0;
    int settings = 0;
    int ops = 0;
    QStringList inexact;  // values written changed, with their place
    QString text() const;
};

// Writes the profile's notes box, settings and queue as box files into `folder` (created when missing).
// Refuses when the folder already holds files of one of the boxes.
ExportReport exportFolder(const QString &folder);

// The box of the import records (never exported).
inline constexpr const char *kImportsBox = "box_imports_v1";

} // namespace tavrix::box
