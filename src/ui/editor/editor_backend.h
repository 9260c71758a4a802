#pragma once

#include "cache/draft_journal.h"
#include "models/note.h"
#include "models/note_category.h"

#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrix {

class ApiService;
class NotesController;

// What the note editor uses of the notes controller and the server. ControllerBackend forwards to the
// real ones; unit tests give a scripted one.
class EditorBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<Note> noteById(qint64 id) const = 0;
    virtual QCoro::Task<std::optional<Note>> addNote(Note note) = 0;
    virtual QCoro::Task<std::optional<Note>> updateNote(Note note) = 0;
    // Live session of one note; not waited for.
    virtual void joinNoteSession(qint64 noteId) = 0;
    virtual void leaveNoteSession(qint64 noteId) = 0;
    virtual void sendLiveUpdate(qint64 noteId, const QString &content) = 0;
    virtual QList<NoteCategory> categories() const = 0;
    virtual QStringList activeUsers() const = 0;
    // Leaving: the note (id 0 for a new one) kept on this device and queued, without sending. None when
    // it could not be kept.
    virtual std::optional<Note> keepLocally(const Note &note)
    {
        Q_UNUSED(note);
        return std::nullopt;
    }
    // The note's text as it is before an assistant result replaces it, kept in its history.
    virtual void keepBeforeAssistant(qint64 noteId, const QString &title, const QString &content)
    {
        Q_UNUSED(noteId);
        Q_UNUSED(title);
        Q_UNUSED(content);
    }
    // The draft journal of the open editor (a local write; failures are logged, never thrown).
    virtual void writeDraft(const EditorDraftRecord &draft) { Q_UNUSED(draft); }
    virtual void removeDraft(const QString &key, const std::optional<std::pair<QString, QString>> &ifHolds)
    {
        Q_UNUSED(key);
        Q_UNUSED(ifHolds);
    }

    virtual QCoro::Task<std::optional<QString>> categorizeNote(QString content, QStringList names) = 0;
    virtual QCoro::Task<QString> summarizeNote(QString content) = 0;
    virtual QCoro::Task<QCborMap> analyzeNote(QString content) = 0;
    virtual QCoro::Task<QString> rewriteNote(QString content, QString mode) = 0;
    virtual QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename) = 0;
    virtual QCoro::Task<std::optional<QString>> uploadFile(QByteArray bytes, QString filename) = 0;

signals:
    // Live content of another device; title is null when the update carries none.
    void contentUpdate(qint64 noteId, const QString &content, const QVariant &title);
    // The categories or the users present may have changed.
    void changed();
    // A note created offline reached the server and took the server's id.
    void noteIdMoved(qint64 from, qint64 to);
    // The program is leaving or signing out: keep what the editor holds now.
    void keepRequested();
};

class ControllerBackend : public EditorBackend
{
    Q_OBJECT

public:
    ControllerBackend(NotesController *notes, ApiService *api, QObject *parent = nullptr);

    std::optional<Note> noteById(qint64 id) const override;
    QCoro::Task<std::optional<Note>> addNote(Note note) override;
    QCoro::Task<std::optional<Note>> updateNote(Note note) override;
    void joinNoteSession(qint64 noteId) override;
    void leaveNoteSession(qint64 noteId) override;
    void sendLiveUpdate(qint64 noteId, const QString &content) override;
    QList<NoteCategory> categories() const override;
    QStringList activeUsers() const override;
    std::optional<Note> keepLocally(const Note &note) override;
    void keepBeforeAssistant(qint64 noteId, const QString &title, const QString &content) override;
    void writeDraft(const EditorDraftRecord &draft) override;
    void removeDraft(const QString &key, const std::optional<std::pair<QString, QString>> &ifHolds) override;

    QCoro::Task<std::optional<QString>> categorizeNote(QString content, QStringList names) override;
    QCoro::Task<QString> summarizeNote(QString content) override;
    QCoro::Task<QCborMap> analyzeNote(QString content) override;
    QCoro::Task<QString> rewriteNote(QString content, QString mode) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename) override;
    QCoro::Task<std::optional<QString>> uploadFile(QByteArray bytes, QString filename) override;

private:
    ApiService &api() const;

    QPointer<NotesController> m_notes;
    QPointer<ApiService> m_api;
};

} // namespace tavrix
