// The server's notes, categories and devices.
#include "services/api_service.h"

#include "models/record_error.h"
#include "services/api_replies.h"

#include <QUrl>

// Requests are written with designated initializers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrix {

using namespace api_replies;

// Asks for a listing, filtered when q holds more than white space, and turns each entry into a
// Note. It either returns the whole list or throws; a partly read list is never returned.
QCoro::Task<QList<Note>> ApiService::getNotes(std::optional<QString> q)
{
    try {
        Request r{.method = "GET", .path = QStringLiteral("/notes")};
        if (q) {
            // Trimmed first, so a blank filter counts as none. The text is percent-encoded to keep
            // it from breaking the query: " a&b " becomes q=a%26b& and the limit follows the last
            // ampersand.
            const QString text = q->trimmed();
            if (!text.isEmpty())
                r.query = "q=" + QUrl::toPercentEncoding(text) + '&';
        }
        r.query += "limit=" + QByteArray::number(kNotesListLimit);
        const Reply reply = co_await _send(std::move(r));
        // Set as soon as a reply has come and before its body is judged, so a listing refused
        // below has still marked the status online.
        _setStatus(ApiStatus::online);
        // Only a list is a listing: an empty answer, {}, null or a captive portal's page is a bad response,
        // never "no notes" (the caller would replace what it holds with nothing).
        if (!reply.body || !reply.body->isArray())
            throw RecordError(RecordError::Kind::Format, QStringLiteral("The notes listing is not a list"));
        const QCborArray list = reply.body->toArray();
        QList<Note> notes;
        notes.reserve(list.size());
        for (const QCborValue &item : list) {
            // QCborValue::toMap() gives an empty map for a value of another type, so the type is
            // tested first; otherwise a wrong entry would be read as a note without fields.
            if (!item.isMap())
                castError(kTypeMap, item);
            notes.append(Note::fromJson(item.toMap()));
        }
        co_return notes;
    } catch (...) {
        _throwApi(QStringLiteral("getNotes"), std::current_exception());
    }
}

// Returns the server's record of the note when the reply carries one. An empty optional means the
// request went through but no map came back; a failure throws instead.
QCoro::Task<std::optional<Note>> ApiService::addNote(Note note, QString idempotencyKey)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/notes"), .json = note.toJson()};
        // By convention a server recognises a repeated POST by this key, so a caller that retries
        // has to pass the same key again. An empty key sends no header.
        if (!idempotencyKey.isEmpty())
            request.headers.append({QByteArrayLiteral("Idempotency-Key"), headerValue(idempotencyKey)});
        const Reply reply = co_await _send(std::move(request));
        if (reply.body && reply.body->isMap())
            co_return Note::fromJson(reply.body->toMap());
        co_return std::nullopt;
    } catch (...) {
        _throwApi(QStringLiteral("addNote"), std::current_exception());
    }
}

// Sends the whole note, not just what changed, to the path made from its own id. The result is
// read as in addNote.
QCoro::Task<std::optional<Note>> ApiService::updateNote(Note note)
{
    try {
        Request request{.method = "PUT", .path = QStringLiteral("/notes/") + QString::number(note.id), .json = note.toJson()};
        const Reply reply = co_await _send(std::move(request));
        if (reply.body && reply.body->isMap())
            co_return Note::fromJson(reply.body->toMap());
        co_return std::nullopt;
    } catch (...) {
        _throwApi(QStringLiteral("updateNote"), std::current_exception());
    }
}

// Gives true or throws; false is never returned, so callers must catch to learn of a failure.
QCoro::Task<bool> ApiService::deleteNote(qint64 id)
{
    try {
        Request request{.method = "DELETE", .path = QStringLiteral("/notes/") + QString::number(id)};
        // The reply is not looked at, so an empty body will do.
        co_await _send(std::move(request));
        co_return true;
    } catch (...) {
        _throwApi(QStringLiteral("deleteNote"), std::current_exception());
    }
}

// Unlike getNotes, this leaves the entries as CBOR values; checking each one's type is up to the
// caller.
QCoro::Task<QCborArray> ApiService::getCategories()
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/categories")};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("getCategories"), std::current_exception());
    }
}

QCoro::Task<QCborMap> ApiService::createCategory(QCborMap json)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/categories"), .json = json};
        const Reply reply = co_await _send(std::move(request));
        co_return requireMap(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("createCategory"), std::current_exception());
    }
}

QCoro::Task<void> ApiService::deleteCategory(QString id)
{
    try {
        // The id is free text and goes through pathSegment before joining the path; a note's id is
        // a number and needs no such step.
        Request request{.method = "DELETE", .path = QStringLiteral("/categories/") + pathSegment(id)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteCategory"), std::current_exception());
    }
}

QCoro::Task<QCborArray> ApiService::getDevices()
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/auth/devices")};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("getDevices"), std::current_exception());
    }
}

} // namespace tavrix
