#pragma once

#include <QList>
#include <QString>

#include <deque>

namespace tavrix {

// The outcome of a three-way merge of one text.
struct TextMerge
{
    QString text;
    // Both sides changed the same place. A line merge then holds the remote side there, and the caller keeps
    // localCopy (the local text as it was) as a copy; a live merge keeps both insertions and only says so.
    bool conflicted = false;
    QString localCopy;
    // The local cursor carried into text (-1 when none was given).
    int cursor = -1;
};

// Three-way merges of a note's texts against the last text both sides had.
namespace text_merge {

// Line by line (libgit2's merge of files), for a saved note meeting the server's: where both changed the
// same lines, the remote (server) text wins.
TextMerge mergeLines(const QString &base, const QString &local, const QString &remote);

// Word by word, for live typing: two people typing into one paragraph both keep their words. A word both
// changed is merged by characters; what both changed at one place is kept from both sides, ordered by its
// text, so merge(base, a, b) and merge(base, b, a) give the same text. cursor is a position in local.
TextMerge mergeLive(const QString &base, const QString &local, const QString &remote, int cursor = -1);

// Words, spaces and signs one text lacks of the other (the live merge's tokens), both ways.
qsizetype distance(const QString &a, const QString &b);

} // namespace text_merge

// A note's title and content merged line by line; a conflict in either keeps the whole local pair as a copy.
struct NoteTexts
{
    QString title;
    QString content;
    bool operator==(const NoteTexts &) const = default;
};

struct NoteTextsMerge
{
    NoteTexts texts;
    bool conflicted = false;
    NoteTexts localCopy;
};

NoteTextsMerge mergeNoteTexts(const NoteTexts &base, const NoteTexts &local, const NoteTexts &remote);

// The texts one open note's editor shares with the other devices: the one received last, and those it
// merged or sent since. An incoming text is merged against the nearest of them, which is the last text both
// sides had: its own last text sent when the other side had taken it, else the one received before.
class SharedTexts
{
public:
    explicit SharedTexts(const QString &text = QString()) { reset(text); }

    void reset(const QString &text);
    // The live tick handed the text over.
    void sent(const QString &text);
    // A text came in and merged into the editor's text as merged.
    void received(const QString &text, const QString &merged);
    // The base to merge incoming against: the nearest shared text (the one received on a tie).
    QString baseFor(const QString &incoming) const;
    // Whether the text was shared in this session already (an older state come back, not a new change).
    bool knows(const QString &text) const;
    const QString &lastReceived() const { return m_received; }

private:
    void remember(const QString &text);

    QString m_received;
    QList<QString> m_since;
    std::deque<size_t> m_known;
};

} // namespace tavrix
