/*
 * Forwards the chat's requests to the API service and the notes controller, and turns a missing
 * object or a refused note into an exception that reaches whoever awaits the task.
 */
#include "ui/assistant/chat_backend.h"

#include "services/api_service.h"
#include "state/notes_controller.h"

#include <stdexcept>

namespace tavrix {

namespace {

[[noreturn]] void gone(const char *what)
{
    throw std::runtime_error(std::string(what) + " is not available");
}

} // namespace

ApiChatBackend::ApiChatBackend(ApiService *api, NotesController *notes, QObject *parent)
    : ChatBackend(parent), m_api(api), m_notes(notes)
{
}

QCoro::Task<QString> ApiChatBackend::chat(QString message)
{
    if (!m_api)
        gone("The server connection");
    co_return co_await m_api->rewriteNote(std::move(message), QStringLiteral("chat"));
}

QCoro::Task<QString> ApiChatBackend::transcribeAudio(QByteArray bytes, QString filename)
{
    if (!m_api)
        gone("The server connection");
    co_return co_await m_api->transcribeAudio(std::move(bytes), std::move(filename));
}

QCoro::Task<Note> ApiChatBackend::addNote(Note note)
{
    // A guarded pointer of the coroutine's own: the controller, or this backend, may be destroyed
    // while the add is awaited. If the controller is gone, the pointer reads null and the fallback
    // text is thrown.
    QPointer<NotesController> notes = m_notes;
    if (!notes)
        gone("The notes list");
    const std::optional<Note> stored = co_await notes->addNote(std::move(note));
    if (!stored) {
        const QString reason = notes ? notes->lastErrorText() : QString();
        throw std::runtime_error((reason.isEmpty() ? QStringLiteral("The note was not saved") : reason).toStdString());
    }
    Note result = *stored;  // co_return moves from an lvalue
    co_return result;
}

} // namespace tavrix
