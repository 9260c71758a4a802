#pragma once

#include "cache/note_history.h"
#include "state/notes_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tavrix {

// One line of a comparison of two texts.
struct DiffLine
{
    enum Kind { same, removed, added, gap };
    Kind kind = same;
    QString text;
    bool operator==(const DiffLine &) const = default;
};

// Line by line from `before` to `after` (dtl): lines only in before are removed, lines only in after added;
// unchanged lines further than `context` from a change fold into one gap line.
QList<DiffLine> lineDiff(const QString &before, const QString &after, int context = 2);

// One line of the history sheet's comparison, as QML reads it (`required property diffRow modelData`).
struct DiffRow
{
    Q_GADGET
    QML_VALUE_TYPE(diffRow)
    Q_PROPERTY(QString kind MEMBER kind)  // "same", "removed", "added" or "gap"
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool title MEMBER title)   // a line of the title

public:
    QString kind;
    QString text;
    bool title = false;
};

// The kept versions of one note for the editor's history sheet, newest first (read from the local store, so
// it works offline). Restoring a version saves its text as the note's through NotesController::updateNote,
// sent or queued like any change; `restored` then gives the page the texts for its editor.
class NoteHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *notesController READ notesController WRITE setNotesController NOTIFY setupChanged)
    // The editor's note id (null or 0: a new note, no versions).
    Q_PROPERTY(QVariant noteId READ noteIdValue WRITE setNoteIdValue NOTIFY setupChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool restoring READ isRestoring NOTIFY restoringChanged)

public:
    enum Role {
        VersionIdRole = Qt::UserRole + 1,
        TimeTextRole,
        SourceRole,
        SourceLabelRole,
        DeviceRole,
        SummaryRole,      // "+12 / −3 words", or that only the title changed
        ChangedLineRole,  // the first changed line of the content
        TitleRole,
        ReadableRole,
    };

    explicit NoteHistoryModel(QObject *parent = nullptr);

    NotesController *notesController() const { return m_controller; }
    void setNotesController(NotesController *controller);
    qint64 noteId() const { return m_noteId; }
    void setNoteId(qint64 id);
    QVariant noteIdValue() const;
    void setNoteIdValue(const QVariant &id);
    bool isRestoring() const { return m_restoring; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString sourceLabel(VersionSource source);
    // The row's one-line summary of its change against the version before it.
    static QString summaryOf(const NoteVersion &version);

    // Reads the versions again (the sheet opens).
    Q_INVOKABLE void reload();
    // The version's texts; empty when the row is unknown or its stored text is damaged.
    Q_INVOKABLE QString textOf(int row) const;
    Q_INVOKABLE QString titleOf(int row) const;
    // From the row's version to the current texts: DiffRow values, the title's change first (title true).
    // Empty when they are the same.
    Q_INVOKABLE QVariantList diffOf(int row, const QString &currentTitle, const QString &currentContent) const;
    // Saves the row's texts as the note's new version.
    Q_INVOKABLE void restore(int row);

signals:
    void setupChanged();
    void countChanged();
    void restoringChanged();
    void restored(const QString &title, const QString &content);
    void restoreFailed(const QString &message);

private:
    std::optional<NoteVersionText> textAt(int row) const;
    QCoro::Task<> restoreTask(NoteVersionText text);
    void setRestoring(bool on);

    QPointer<NotesController> m_controller;
    qint64 m_noteId = 0;
    QList<NoteVersion> m_versions;
    bool m_restoring = false;
};

} // namespace tavrix
