#pragma once

#include "models/date_time.h"
#include "models/note.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrix {

// Why a version was kept. Stored as its number: append only.
enum class VersionSource {
    localSave = 0,        // saved on this device (autosave, Ctrl+S, leaving the editor)
    received = 1,         // from the server or the hub
    beforeAssistant = 2,  // the text before an assistant rewrite, translation or summary replaced it
    mergeLocal = 3,       // this device's side of a merge
    mergeRemote = 4,      // the other side of a merge
    restore = 5,          // an earlier version made current again
};

// One kept version, as the history sheet lists it.
struct NoteVersion
{
    qint64 id = 0;
    qint64 noteId = 0;
    DateTime at;  // UTC
    VersionSource source = VersionSource::localSave;
    QString device;
    QString title;
    qint64 size = 0;         // the text's UTF-8 bytes (title and content)
    qint64 storedBytes = 0;  // what it takes in the store (compressed content and title)
    // Against the version listed after it (the one before in time; the oldest kept: against an empty text).
    int wordsAdded = 0;
    int wordsRemoved = 0;
    bool titleChanged = false;
    // The first line of the content that differs from the earlier version (at most 120 characters); empty
    // when the change only removed lines at the end.
    QString firstChangedLine;
    bool readable = true;  // false: the stored content is damaged, and the counts above are not known
};

struct NoteVersionText
{
    QString title;
    QString content;
};

// A note deleted for good whose versions are still kept (for the trash page's restore as a new note).
struct DeletedNoteHistory
{
    qint64 noteId = 0;
    DateTime deletedAt;
    DateTime keptUntil;         // thin() removes the versions after this
    qint64 newestVersionId = 0; // text() of it gives the last text
    QString title;              // of the newest version
    int versions = 0;
};

// Earlier versions of every note, in the profile's store (tables note_versions and note_versions_forgotten).
// Each write is one transaction, or a part of the caller's open one (Store::queueTransaction), so a version
// is written together with the change it records. Store errors throw StoreError. Used from one thread.
class NoteHistory
{
public:
    struct Limits
    {
        // A local save this soon after the first save of its burst replaces the burst's version.
        qint64 foldWindowUs = 2 * 60 * 1'000'000LL;
        int keepAllDays = 7;    // every version this recent is kept
        int dailyDays = 90;     // then the newest of each day, up to this age; older: the newest of each month
        int deletedDays = 30;   // versions of a note deleted for good are kept this long
        // The total is kept under max(capFloorBytes, capShareOfNotes * the stored notes' own size).
        qint64 capFloorBytes = 200LL * 1024 * 1024;
        double capShareOfNotes = 0.10;
    };

    enum class Outcome {
        added,      // a new version
        folded,     // replaced the newest version (a local save of the same burst)
        unchanged,  // the same text as the newest version: nothing new stored
    };
    struct Recorded
    {
        Outcome outcome = Outcome::unchanged;
        qint64 versionId = 0;  // the version that holds the text now
    };

    struct Thinned
    {
        int removed = 0;         // versions deleted
        qint64 storedBytes = 0;  // what the history takes afterwards
        qint64 cap = 0;
    };

    NoteHistory();
    explicit NoteHistory(const Limits &limits);
    Limits limits() const { return m_limits; }

    // Keeps the note's text as it is at `at`. The same title and content as the note's newest version store
    // nothing (when that version is a local save and `source` is an assistant, merge or restore one, it takes
    // that source instead, which also closes its burst). A local save within foldWindowUs of the first save of
    // the burst the newest version holds (a local save from the same device) replaces it, so typing keeps one
    // version per window, each with the window's last text. A time before the note's newest version counts
    // as that version's time (a clock set back).
    Recorded record(qint64 noteId, const QString &title, const QString &content, VersionSource source,
                    const QString &device, const DateTime &at);
    // The note's id, title and content, and its deviceId (the device that wrote it) as the device.
    Recorded record(const Note &note, VersionSource source, const DateTime &at);

    // Newest first, each with what changed against the one after it. Empty for a note without versions.
    QList<NoteVersion> versions(qint64 noteId) const;
    // Whether any version of the note is kept (one indexed look).
    bool hasVersions(qint64 noteId) const;
    // None when there is no such version; throws StoreError when its stored content is damaged.
    std::optional<NoteVersionText> text(qint64 versionId) const;

    // A note's id changed (a created note got the server's id): its versions go with it.
    void moveNote(qint64 fromId, qint64 toId);
    // The note was deleted for good at `at`: its versions stay for deletedDays, then thin() removes them. A
    // version recorded for the note later takes the mark away.
    void forgetNote(qint64 noteId, const DateTime &at);
    // Newest deletion first.
    QList<DeletedNoteHistory> notesDeletedWithHistory() const;

    // Applies the bounds as of `now`: versions of notes deleted more than deletedDays ago go; versions older
    // than keepAllDays are thinned to the newest of each UTC day, older than dailyDays to the newest of each
    // UTC month; then, while the total is over the cap, the oldest versions go first (a note's newest version
    // stays). Meant for start-up and once a day.
    Thinned thin(const DateTime &now);
    qint64 storedBytes() const;
    qint64 cap() const;

    // Removes every version (another user signs in).
    void clear();

private:
    Limits m_limits;
};

} // namespace tavrix
