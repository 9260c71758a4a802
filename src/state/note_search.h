#pragma once

#include "cache/search_index.h"
#include "models/note.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace tavrix {

class SearchIndexWriter;

// The notes' titles and contents lower-cased (fold(), the local search's rule) and kept as UTF-8
// in blocks, so a keystroke scans them 16 bytes at a time instead of lowering or comparing note by note. A match
// in UTF-8 is a match in UTF-16 (both encode the same code points, and UTF-8 finds no match inside a
// character); a separator no query holds keeps matches inside one title or one content. Notes whose text
// is not valid UTF-16, and queries with a separator or not valid UTF-16, take the plain comparison.
// Follows the list note by note: an unchanged note costs a pointer comparison, a changed one is lowered
// again into the open block, and a block is compacted when most of it is dead.
class NoteSearch
{
public:
    NoteSearch();
    ~NoteSearch();
    // Brings the copies up to date with `notes`, reading about `budget` characters of text that is not the
    // copies' own (compared or lowered; at least one note; all when negative); true when all are up to date. Notes no longer in the list are dropped after a whole pass. Once a whole
    // pass is done, a later call finds what changed by walking the list beside the one it last saw (ids
    // and text data pointers, no hashing), so an edit, a new note or a removal costs what it touches.
    bool follow(const QList<Note> &notes, qsizetype budget = -1);
    // Ids of followed notes whose lower-cased title or content contains `lowerQuery`.
    QSet<qint64> matching(const QString &lowerQuery) const;
    // Positions in `notes` (ascending) of the notes whose lower-cased title or content contains
    // `lowerQuery`; `notes` must be the list just followed whole. A query that extends the previous one,
    // with no text changed since, only looks again at the previous matches.
    QList<qsizetype> matchingPositions(const QList<Note> &notes, const QString &lowerQuery) const;
    qsizetype size() const { return m_slotOf.size(); }
    // Lower case for the search in a language: QString::toLower, but U+0130 (İ) becomes a plain i (not i
    // and a combining dot) and, in Turkish and Azeri, I becomes ı, so İ/i and I/ı match there.
    static QString fold(const QString &text, bool turkic);
    static bool foldsTurkic(QStringView language) { return language == u"tr" || language == u"az"; }
    // The fold the copies are kept in; a change lowers every note again at the next follow().
    void setTurkic(bool turkic);
    bool turkic() const { return m_turkic; }
    // The first place of `needle` in `hay` (memmem's answer), many bytes at a time.
    static const char *find(const char *hay, qsizetype size, const char *needle, qsizetype length);
    void clear();

    // Indexed: the lowered texts go to the store's search index (SearchIndex) instead of staying here. A
    // lowered note keeps its copy until writeIndex() has written it (a note whose index row still holds
    // its text, by the row's digest, needs none), so the answers never wait for the index; notes longer
    // than kIndexedBytes keep theirs. Queries of three characters or more ask the index for the notes it
    // holds and scan the copies; shorter ones are answered from which notes hold each lowered character
    // and pair of characters, kept here for every note. A store that fails a write leaves the copies as
    // they are (not indexed from then on). With a store file, the rows are written by a thread of its own
    // (SearchIndexWriter): writeIndex() hands it the batches and takes back what it wrote, and a note's copy
    // stays until its row is written; a store in memory is written here.
    void setIndexed(bool indexed);
    bool indexed() const { return m_indexed; }
    // Writes what follow() left for the index (lowered notes, notes gone), about `budget` bytes of text
    // (at least one note; all when negative), one transaction; true when nothing is left. With the writer
    // thread: takes back its finished batches and hands it the next (at most two waiting), or, all when
    // negative, waits until it wrote everything.
    bool writeIndex(qsizetype budget = -1);
    bool indexPending() const
    {
        return m_indexed && !m_indexBroken && (!m_pending.isEmpty() || !m_unindex.isEmpty() || !m_sent.isEmpty());
    }
    // True while the writer thread has as many batches as it takes: a caller's next step can wait a little.
    bool indexWriterFull() const;
    // Bytes of lowered copies held (their blocks' live bytes).
    qsizetype copyBytes() const;
    static constexpr qsizetype kIndexedBytes = 256 * 1024;

private:
    struct Entry
    {
        qint64 id = 0;
        QString title;           // the text data lowered, for the pointer comparison
        NoteContent content;
        int block = -1;          // -1: kept as QStrings below
        qsizetype offset = 0, length = 0;
        QString lowerTitle, lowerContent;
        quint32 pass = 0;
        bool ready = false;
        // Indexed mode: the index's row holds this text (no copy); the copy waits for writeIndex; the
        // slot is in the character tables.
        bool inIndex = false, pending = false, inGrams = false;
        quint64 digest = 0;
        quint64 sent = 0;  // the writer's batch holding this copy's row, 0 when none
    };
    // The notes holding one lowered character or pair: their slots, ascending, or a bitmap once many do.
    struct Gram
    {
        std::vector<int> holders;
        std::vector<quint64> bits;
        int last = -1;  // the slot added last, so a note adds itself once
    };
    struct Segment
    {
        qsizetype offset;
        int slot;
        bool live;
    };
    struct Block
    {
        QByteArray bytes;
        QList<Segment> segments;
        qsizetype dead = 0;
    };
    // A note of the list last followed whole, at its position.
    struct Seen
    {
        qint64 id;
        const QChar *title;
        const void *content;
        int slot;
    };

    int slotFor(qint64 id);
    void drop(int slot);
    void update(int slot, const Note &note);
    void store(Entry &entry, int slot, const Note &note);
    void kill(const Entry &entry);
    void compact(int block);
    bool followChanges(const QList<Note> &notes);
    void rememberList(const QList<Note> &notes);
    // One flag per slot: does the slot's text contain the query.
    std::vector<char> hits(const QString &lowerQuery) const;
    const Gram *gramFor(quint64 key) const;
    void addGrams(int slot, const QString &lowerTitle, const QString &lowerContent);
    void removeGrams(int slot);
    void loadIndex();
    void unindex(qint64 id);
    // The writer thread's side of writeIndex.
    bool writeIndexApart(qsizetype budget);
    // The rows of the pending copies, up to budget bytes (all when negative; at least one), and their slots (chosen);
    // returns how many of m_pending it went through.
    qsizetype takePendingRows(qsizetype budget, QList<SearchIndex::Row> &rows, QList<int> &chosen) const;
    void takeWritten();
    struct Sent
    {
        int slot;
        qint64 id;
        quint64 digest;
    };
    // Indexed mode: queries answered without the texts in memory.
    void indexedHits(const QString &lowerQuery, std::vector<char> &hit, std::vector<int> &found) const;

    QList<Entry> m_entries;  // by slot
    QList<int> m_freeSlots;
    QHash<qint64, int> m_slotOf;
    QList<Block> m_blocks;
    QSet<int> m_inStrings;  // slots whose text is kept as QStrings
    QList<Seen> m_seen;
    bool m_seenValid = false;
    bool m_turkic = false;
    quint32 m_pass = 0;
    qsizetype m_resume = 0;   // where a pass cut short by its budget goes on
    quint64 m_generation = 0; // bumped whenever a copy changes
    bool m_indexed = false;
    bool m_indexLoaded = false;  // m_indexDigests read for the current fold
    bool m_indexBroken = false;  // a write failed: copies stay
    QHash<qint64, quint64> m_indexDigests;  // what the index's rows hold
    QList<int> m_pending;                   // slots whose copy waits for writeIndex
    QList<qint64> m_unindex;                // rows to remove
    std::unique_ptr<SearchIndexWriter> m_writer;  // none for a store in memory
    QHash<quint64, QList<Sent>> m_sent;           // the writer's batches not taken back, by ticket
    std::vector<Gram> m_asciiGrams;         // by character, or pair of ASCII characters (128 * a + b + 128)
    QHash<quint64, Gram> m_otherGrams;
    // The previous answer, for a query typed further.
    mutable QString m_lastQuery;
    mutable quint64 m_lastGeneration = 0;
    mutable std::vector<int> m_lastHits;
};

} // namespace tavrix
