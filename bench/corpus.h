// Notes as a collection of many of them looks: 46 % short, 40 % medium, 12 % long Markdown, 2 % very long,
// and one note of 0.2 to 1.4 MB per 2,000; about 2,530 characters a note on average. Deterministic: note i
// of a seed is the same whatever the count, so a smaller corpus is the front of a larger one.
#pragma once

#include "models/note.h"

#include <QList>

namespace tavrix::bench {

struct CorpusStats
{
    qsizetype notes = 0;
    qsizetype characters = 0;  // UTF-16 code units of titles and contents
    qsizetype largest = 0;
};

// The note at `index` (0-based) of a corpus: id index + 1, created ten minutes after the one before, note
// 99,999 about at `newest`.
Note corpusNote(qsizetype index, const DateTime &newest, quint64 seed = 1);
// Notes 0 .. count - 1, newest (highest id) first, as the server lists them.
QList<Note> corpusNotes(qsizetype count, const DateTime &newest, quint64 seed = 1);
CorpusStats corpusStats(const QList<Note> &notes);

} // namespace tavrix::bench
