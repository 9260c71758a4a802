#pragma once

#include "models/note.h"

#include <QHash>

namespace tavrix {

// The server's version of a note that a change not yet acknowledged by the server was made on (its base),
// one per note, kept until the server has taken every change of that note: the send merges the change
// into what the server holds by then instead of overwriting it.
class SyncBases
{
public:
    static constexpr const char *kBox = "sync_bases_v1";

    // Every kept base by note id; unreadable entries are skipped. Throws StoreError.
    static QHash<qint64, Note> readAll();
    static void write(qint64 noteId, const Note &base);
    static void remove(qint64 noteId);
    static void clear();
};

} // namespace tavrix
