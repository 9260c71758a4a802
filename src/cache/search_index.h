#pragma once

#include "models/note.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavrix {

// The notes' titles and contents folded as the local search folds them (NoteSearch::fold), in an FTS5
// table of the store with the trigram tokenizer (case-sensitive: the texts are folded already). A query of
// three characters or more is a phrase of its trigrams, which matches exactly where the folded title or
// content holds the query, so the index answers without reading or holding the texts. Shorter queries,
// and queries or texts that are not valid UTF-16 or hold U+0000, are not the index's: answers() says so,
// and such notes are kept as ids (oddIds) for the caller to compare itself. Rows are keyed by note id.
// Writes join the caller's transaction. Errors throw StoreError.
class SearchIndex
{
public:
    // Whether this SQLite has FTS5 with the trigram tokenizer.
    static bool available();
    // Writes each of `notes` over its row, folded with `turkic`, and removes the rows of `removed`.
    static void write(const QList<Note> &notes, const QList<qint64> &removed, bool turkic);
    // The index made anew from `notes`.
    static void replaceAll(const QList<Note> &notes, bool turkic);
    // Rows held (notes indexed, odd ones included).
    static qsizetype count();
    // The fold the rows were written in; none when the index was never built.
    static std::optional<bool> turkic();
    // True when matching() answers `lowerQuery`: three code points or more, valid UTF-16, no U+0000.
    static bool answers(const QString &lowerQuery);
    // Ids of the indexed notes whose folded title or content contains `lowerQuery` (answers() must hold);
    // the odd notes are not among them.
    static QSet<qint64> matching(const QString &lowerQuery);
    // Notes whose texts the index cannot hold (not valid UTF-16, or U+0000): the caller compares them.
    static QList<qint64> oddIds();
    static void clear();

    // For a caller that folds the texts itself (NoteSearch): a row's folded texts and the digest of what
    // was folded (digest() of the folded title, U+0000, content, U+0000 in UTF-8), kept beside the row, so
    // the caller knows which rows still hold a note's text, after a restart or a crash too.
    struct Row
    {
        qint64 id = 0;
        QString title, content;
        quint64 digest = 0;
    };
    static quint64 digest(QByteArrayView folded);
    static void writeRows(const QList<Row> &rows, const QList<qint64> &removed);
    // The digest of every row written by writeRows.
    static QHash<qint64, quint64> digests();
    // An empty index in the fold `turkic` (its tables dropped and made anew).
    static void reset(bool turkic);
};

} // namespace tavrix
