#pragma once

#include "models/note.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <optional>

namespace tavrix {

// Ordered set of note ids: each id once, in the order it was added.
using IdSet = QList<qint64>;
using IdTextMap = QHash<qint64, std::optional<QString>>;

// The box "notes_box_v1": cached notes and this device's per-note state. Reads are lenient as
// documented per operation; store errors throw StoreError, unreadable records RecordError.
class NotesCache
{
public:
    static constexpr const char *kBox = "notes_box_v1";

    static void ensureInitialized();

    static void writeNotes(const QList<Note> &notes);
    // Writes only what a change touched: the notes `changed` (a note not stored yet goes where `order`, the
    // whole list after the change, has it) and the ids `removed`. Its cost does not grow with the list.
    static void writeNoteChanges(const QList<Note> &changed, const QList<qint64> &removed, const QList<Note> &order);
    // The list `after` over the stored list `before` (what the store holds): writes the notes that differ,
    // the new ones and those whose place changed, and removes those that left; the whole list when that is
    // cheaper or the store does not hold `before` (another number of rows, an id twice). `distinctIds`: the
    // caller knows that neither list holds an id twice (then the equal notes at both ends are not looked at).
    static void writeListing(const QList<Note> &before, const QList<Note> &after, bool distinctIds = false);
    // A note whose id changed (its create reached the server): written over the element of `from`, in its
    // place, with any element of the new id removed. False, with nothing written, when `from` is not stored
    // as a row (then writeNoteChanges does it).
    static bool writeNoteMoved(qint64 from, const Note &note);
    // Skips elements that are not maps; fails as a whole when one map is not a note.
    static QList<Note> readNotes();
    // One stored row as readNotes reads it: none when it holds no map; throws RecordError when its map is not
    // a note. Any thread.
    static std::optional<Note> noteFromRow(QByteArrayView body);
    // How many notes readNotes gives, counted without reading them (the rows with an id).
    static int countNotes();

    static void writePinnedIds(const IdSet &ids);
    static void writeFavoriteIds(const IdSet &ids);
    static void writeArchivedIds(const IdSet &ids);
    static void writeTrashedIds(const IdSet &ids);
    static IdSet readPinnedIds();
    static IdSet readFavoriteIds();
    static IdSet readArchivedIds();
    static IdSet readTrashedIds();

    // Temporary ids of queued creates whose last send may have reached the server (its answer was lost).
    static void writeUncertainCreates(const IdSet &ids);
    static IdSet readUncertainCreates();

    static void writeNoteColors(const IdTextMap &map);
    static void writeNoteCategories(const IdTextMap &map);
    static IdTextMap readNoteColors();
    static IdTextMap readNoteCategories();

    static void clear();

    // Readers of stored values, shared with tests.
    // The stored notes list (CBOR bytes), as readNotes reads it.
    static QList<Note> notesFrom(QByteArrayView bytes);
    static IdSet idSetFrom(const QCborValue &value);
    static IdTextMap idTextMapFrom(const QCborValue &value);
};

} // namespace tavrix
