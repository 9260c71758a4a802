#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrix {

// What an open editor holds, kept in the local store while it is typed so that a crash or a kill loses at
// most the last moments: written shortly after each change (a local write, nothing is sent), dropped
// once a save or a local keep holds the same text, and put back into the note at the next start.
struct EditorDraftRecord
{
    QString key;                  // the editor's own key, unique per opened editor
    std::optional<qint64> noteId; // none: a note not saved yet
    QString title;
    QString content;
    std::optional<QString> categoryId;
    QStringList imagePaths;
    QString writtenAt;            // ISO 8601, for the log
};

class DraftJournal
{
public:
    static constexpr const char *kBox = "editor_drafts_v1";

    // Throws StoreError when the store cannot take it.
    static void write(const EditorDraftRecord &draft);
    // Drops the draft of this key; with title and content given, only when it still holds exactly them.
    static void remove(const QString &key);
    static void removeIfHolds(const QString &key, const QString &title, const QString &content);
    // Every kept draft, oldest first; unreadable entries are skipped.
    static QList<EditorDraftRecord> readAll();
    static void clear();

    // Drafts of editors open in this run are theirs, not something to recover.
    static void setLive(const QString &key, bool live);
    static bool isLive(const QString &key);
};

} // namespace tavrix
