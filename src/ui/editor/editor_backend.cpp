/*
 * Connects the note editor to the notes controller, the server client and the local journal and
 * history. The controller's signals are passed on as the backend's own, and calls go the other
 * way. Both targets are held by QPointer: without a controller the calls answer with empty values
 * or do nothing, while the server calls throw through api(). Failures of the local store are
 * logged here and go no further.
 */
#include "ui/editor/editor_backend.h"

#include "cache/note_history.h"
#include "cache/store.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "state/notes_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEditorBackend, "tavrix.ui.editor")

namespace tavrix {

namespace {

// Takes the task by value, so it lives in this coroutine's frame and the caller may drop the
// returned task. Exceptions derived from std::exception end here as a debug line.
QCoro::Task<> logFailure(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcEditorBackend).noquote() << what << "failed:" << e.what();
    }
}

// The error for a server call made without a client, in the type the callers already handle for
// failed calls.
ApiException gone(const QString &operation)
{
    return ApiException(operation, QStringLiteral("no server client"), std::nullopt, nullptr, std::nullopt);
}

} // namespace

ControllerBackend::ControllerBackend(NotesController *notes, ApiService *api, QObject *parent)
    : EditorBackend(parent), m_notes(notes), m_api(api)
{
    // Without a controller nothing is connected, and the object still works as an empty backend.
    if (!notes)
        return;
    // The controller's signal has no title, so a null QVariant stands in its place;
    // EditorSession::onRemoteUpdate then leaves the title alone.
    connect(notes, &NotesController::contentUpdate, this,
            [this](qint64 noteId, const QString &content) { emit contentUpdate(noteId, content, QVariant()); });
    connect(notes, &NotesController::changed, this, &EditorBackend::changed);
    connect(notes, &NotesController::noteIdMoved, this, &EditorBackend::noteIdMoved);
    connect(notes, &NotesController::keepRequested, this, &EditorBackend::keepRequested);
}

std::optional<Note> ControllerBackend::keepLocally(const Note &note)
{
    return m_notes ? m_notes->keepLocally(note) : std::nullopt;
}

void ControllerBackend::keepBeforeAssistant(qint64 noteId, const QString &title, const QString &content)
{
    if (noteId == 0)
        return;  // never stored: the draft journal holds it
    try {
        // The device name is empty when there is no client or the client has none. The record is
        // made before the caller replaces the text, so it must hold the old title and content.
        NoteHistory().record(noteId, title, content, VersionSource::beforeAssistant,
                             m_api ? m_api->deviceName().value_or(QString()) : QString(), DateTime::nowUtc());
    } catch (const StoreError &e) {
        // A history that cannot be written does not stop the assistant's result from being
        // applied.
        qCWarning(lcEditorBackend).noquote() << "[Editor] Text before the assistant not kept:" << e.message();
    }
}

void ControllerBackend::writeDraft(const EditorDraftRecord &draft)
{
    try {
        DraftJournal::write(draft);
    } catch (const StoreError &e) {
        qCWarning(lcEditorBackend).noquote() << "[Editor] Draft not kept:" << e.message();
    }
}

void ControllerBackend::removeDraft(const QString &key, const std::optional<std::pair<QString, QString>> &ifHolds)
{
    try {
        // With ifHolds the removal depends on the title and text given, for a caller whose save
        // may have been overtaken by newer typing; without it the key alone decides.
        if (ifHolds)
            DraftJournal::removeIfHolds(key, ifHolds->first, ifHolds->second);
        else
            DraftJournal::remove(key);
    } catch (const StoreError &e) {
        qCWarning(lcEditorBackend).noquote() << "[Editor] Draft not removed:" << e.message();
    }
}

// Turns a missing client into an exception. The calls below use it inside a coroutine, so the
// exception reaches the caller at its co_await and is handled like a failed request.
ApiService &ControllerBackend::api() const
{
    if (!m_api)
        throw gone(QStringLiteral("api"));
    return *m_api;
}

std::optional<Note> ControllerBackend::noteById(qint64 id) const
{
    return m_notes ? m_notes->noteById(id) : std::nullopt;
}

QCoro::Task<std::optional<Note>> ControllerBackend::addNote(Note note)
{
    // Nothing of this object is touched after the wait, so the coroutine itself does not need the
    // backend to outlive the call.
    QPointer<NotesController> notes = m_notes;
    if (!notes)
        co_return std::nullopt;
    co_return co_await notes->addNote(std::move(note));
}

QCoro::Task<std::optional<Note>> ControllerBackend::updateNote(Note note)
{
    QPointer<NotesController> notes = m_notes;
    if (!notes)
        co_return std::nullopt;
    co_return co_await notes->updateNote(std::move(note));
}

void ControllerBackend::joinNoteSession(qint64 noteId)
{
    // Not waited for: the dropped task runs on, and logFailure catches what it throws.
    if (m_notes)
        logFailure(m_notes->joinNoteSession(noteId), QStringLiteral("[Sync] Join note"));
}

void ControllerBackend::leaveNoteSession(qint64 noteId)
{
    if (m_notes)
        logFailure(m_notes->leaveNoteSession(noteId), QStringLiteral("[Sync] Leave note"));
}

void ControllerBackend::sendLiveUpdate(qint64 noteId, const QString &content)
{
    if (m_notes)
        m_notes->sendLiveUpdate(noteId, content);
}

QList<NoteCategory> ControllerBackend::categories() const
{
    return m_notes ? m_notes->categories() : QList<NoteCategory>();
}

QStringList ControllerBackend::activeUsers() const
{
    return m_notes ? m_notes->activeUsers() : QStringList();
}

// The arguments are taken by value, here and in the calls below, so they live in the coroutine
// frame while the request is out.
QCoro::Task<std::optional<QString>> ControllerBackend::categorizeNote(QString content, QStringList names)
{
    co_return co_await api().categorizeNote(std::move(content), std::move(names));
}

QCoro::Task<QString> ControllerBackend::summarizeNote(QString content)
{
    co_return co_await api().summarizeNote(std::move(content));
}

QCoro::Task<QCborMap> ControllerBackend::analyzeNote(QString content)
{
    co_return co_await api().analyzeNote(std::move(content));
}

QCoro::Task<QString> ControllerBackend::rewriteNote(QString content, QString mode)
{
    co_return co_await api().rewriteNote(std::move(content), std::move(mode));
}

QCoro::Task<QString> ControllerBackend::transcribeAudio(QByteArray bytes, QString filename)
{
    co_return co_await api().transcribeAudio(std::move(bytes), std::move(filename));
}

QCoro::Task<std::optional<QString>> ControllerBackend::uploadFile(QByteArray bytes, QString filename)
{
    co_return co_await api().uploadFile(std::move(bytes), std::move(filename));
}

} // namespace tavrix
