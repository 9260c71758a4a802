#pragma once

#include "models/note.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace tavrix {

// The notes' titles and contents lower-cased (QString::toLower, the local search's rule) and kept as UTF-8
// in blocks, so a keystroke scans them with memmem instead of lowering or comparing note by note. A match
// in UTF-8 is a match in UTF-16 (both encode the same code points, and UTF-8 finds no match inside a
// character); a separator no query holds keeps matches inside one title or one content. Notes whose text
// is not valid UTF-16, and queries with a separator or not valid UTF-16, take the plain comparison.
// Follows the list note by note: an unchanged note costs a pointer comparison, a changed one is lowered
// again into the open block, and a block is compacted when most of it is dead.
class NoteSearch
{
public:
    // Brings the copies up to date with `notes`, lowering at most `budget` notes (all when negative); true
    // when all are up to date. Notes no longer in the list are dropped after a whole pass.
    bool follow(const QList<Note> &notes, qsizetype budget = -1);
    // Ids of followed notes whose lower-cased title or content contains `lowerQuery`.
    QSet<qint64> matching(const QString &lowerQuery) const;
    qsizetype size() const { return m_entries.size(); }
    void clear();

private:
    struct Entry
    {
        QString title, content;  // the text data lowered, for the pointer comparison
        int block = -1;          // -1: kept as QStrings below
        qsizetype offset = 0, length = 0;
        QString lowerTitle, lowerContent;
        quint32 pass = 0;
        bool ready = false;
    };
    struct Segment
    {
        qsizetype offset;
        qint64 id;
        bool live;
    };
    struct Block
    {
        QByteArray bytes;
        QList<Segment> segments;
        qsizetype dead = 0;
    };

    void store(qint64 id, Entry &entry, const Note &note);
    void kill(const Entry &entry);
    void compact(int block);

    QHash<qint64, Entry> m_entries;
    QList<Block> m_blocks;
    quint32 m_pass = 0;
    qsizetype m_resume = 0;  // where a pass cut short by its budget goes on
};

} // namespace tavrix
