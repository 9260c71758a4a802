#pragma once

// What the local search must answer, worked out the plain way: fold every note and compare.
#include "models/note.h"
#include "state/note_search.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tavrix::test {

inline Note searchNote(qint64 id, const QString &title, const QString &content)
{
    Note n;
    n.id = id;
    n.title = title;
    n.content = content;
    return n;
}

// The ids of the notes whose folded title or content contains the folded query.
inline QSet<qint64> plainRule(const QList<Note> &notes, const QString &query, bool turkic = false)
{
    const QString q = NoteSearch::fold(query, turkic);
    QSet<qint64> ids;
    for (const Note &n : notes)
        if (NoteSearch::fold(n.title, turkic).contains(q) || NoteSearch::fold(n.content, turkic).contains(q))
            ids.insert(n.id);
    return ids;
}

// Where in notes those are.
inline QList<qsizetype> plainPositions(const QList<Note> &notes, const QString &query, bool turkic = false)
{
    const QSet<qint64> ids = plainRule(notes, query, turkic);
    QList<qsizetype> at;
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (ids.contains(notes[i].id))
            at.append(i);
    return at;
}

} // namespace tavrix::test
