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

// How far one text is from another: the words, spaces and signs removed and added (the live merge's
// tokens), and the characters removed and added (counting the letters kept of a word changed into one other).
struct TextChanges
{
    qsizetype tokens = 0;
    qsizetype removed = 0;
    qsizetype added = 0;
    auto operator<=>(const TextChanges &) const = default;
};
TextChanges changes(const QString &from, const QString &to);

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

// The texts one open note's editor shares with the other devices: the one received last, those it sent
// since, and what the merges made of them. An incoming text merges against the nearest of them: the last
// text both sides had. When texts crossed (sent here while the other side sent its own), the other side
// merges the text sent here into its own as this side merges its text, so both reach the same text; that
// text is kept as a base too.
class SharedTexts
{
public:
    explicit SharedTexts(const QString &text = QString()) { reset(text); }

    void reset(const QString &text);
    // The live tick handed the text over.
    void sent(const QString &text);
    // Merges an incoming text into local (cursor a position in local). live: from the other devices' live
    // stream; else from elsewhere (a save's answer, a listing), which becomes one more base. A text shared
    // before leaves local as it is: the other side sends its text again until it hears back.
    TextMerge merge(const QString &incoming, const QString &local, int cursor, bool live);
    // The base to merge incoming against: the shared text nearest to it in words, then the one it removed
    // the fewest characters from (text typed here and not yet seen there is what it lacks), then the one
    // received.
    QString baseFor(const QString &incoming) const;
    // Whether the text was shared in this session already (an older state come back, not a new change).
    bool knows(const QString &text) const;
    const QString &lastReceived() const { return m_received; }
    // Nothing changed on either side since the last incoming text, which differs from local (sent already):
    // the two sides rest on different texts until one merges the other's again.
    bool isResting(const QString &local) const;
    const QString &lastIncoming() const { return m_lastIncoming; }

private:
    void keep(const QString &text);
    void remember(const QString &text);

    QString m_received;
    QString m_lastSent;
    QString m_lastIncoming;
    QString m_localAtIncoming;
    QList<QString> m_since;
    QList<QString> m_sentSinceReceived;
    std::deque<size_t> m_known;
};

} // namespace tavrix
