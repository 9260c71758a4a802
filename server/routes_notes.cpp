/*
 * Lists, creates, updates and deletes the notes of the session's user. A note sent by a client is
 * parsed, given the server's id and the session's device, and written out again as JSON. That one
 * text is stored, sent to the hub and returned, and listNotes later joins the stored texts without
 * parsing them. Changes reach the hub only after the store has accepted them.
 */
#include "http_common.h"

#include "models/note.h"

namespace devserver {

using tavrix::Note;

HttpResponse NotesHttpServer::listNotes(const HttpRequest &r)
{
    int limit = 200;
    if (r.query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 1000)
            fail(400, QStringLiteral("invalid_limit"));
    }
    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    QByteArray out = "[";
    int count = 0;
    // Without a search the database applies the limit.
    for (const NoteRow &n : m_store.notes(r.session->userId, q.isEmpty() ? limit : -1)) {
        // With a search the limit has to count matches, not rows read. At limit 2 with matches in
        // rows 1, 5 and 9, the loop ends after row 5.
        if (!q.isEmpty() && !n.title.contains(q, Qt::CaseInsensitive) && !n.content.contains(q, Qt::CaseInsensitive))
            continue;
        if (count++)
            out += ',';
        out += n.json;
        if (count >= limit)
            break;
    }
    out += ']';
    HttpResponse resp;
    resp.body = out;
    return resp;
}

// Turns a record error into a 400 answer that carries the error's message.
static Note readNote(const QCborMap &body)
{
    try {
        return Note::fromJson(body);
    } catch (const tavrix::RecordError &e) {
        throw HttpError{400, QStringLiteral("invalid_note:") + e.message()};
    }
}

HttpResponse NotesHttpServer::createNote(const HttpRequest &r)
{
    Note note = readNote(jsonObject(r));
    // A create sent again with the same key (its first answer was lost) answers the note it made.
    const QString key = QString::fromUtf8(r.header("Idempotency-Key")).trimmed();
    if (key.size() > 200)
        fail(400, QStringLiteral("invalid_field:Idempotency-Key"));
    if (!key.isEmpty()) {
        if (const auto made = m_store.createdNoteId(r.session->userId, key)) {
            // If the remembered note is no longer there, the request goes on and makes a new one.
            if (const std::optional<NoteRow> stored = m_store.note(r.session->userId, *made)) {
                HttpResponse resp;
                resp.body = stored->json;
                return resp;
            }
        }
    }
    // The note and the remembered key belong in one transaction. A note kept without its key would
    // be made a second time when the request is repeated.
    m_store.begin();
    note.id = m_store.nextNoteId();
    note.deviceId = r.session->deviceId;
    note.deviceName = r.session->deviceName;
    // Written only now because the text must hold the id and device set above, not those the
    // client sent.
    const QByteArray text = json::write(note.toJson());
    const NoteRow row{note.id, r.session->userId, note.title, note.content, note.isArchived,
                      note.createdAt.toIso8601(), text};
    if (!m_store.insertNote(r.session->userId, row, nowMs())
        || (!key.isEmpty() && !m_store.rememberCreate(r.session->userId, key, note.id))) {
        m_store.rollback();
        fail(500, QStringLiteral("storage_failed"));
    }
    m_store.commit();
    // Follows the commit, so other devices do not hear of a note that could still be rolled back.
    m_hub->noteUpdated(r.session->userId, r.session->deviceId, text);
    HttpResponse resp;
    resp.status = 201;
    resp.body = text;
    return resp;
}

HttpResponse NotesHttpServer::updateNote(const HttpRequest &r, const QString &idText)
{
    // An id that does not parse gets the same 404 as a note that is not there.
    const std::optional<qint64> id = parseId(idText);
    if (!id)
        fail(404, QStringLiteral("not_found"));
    Note note = readNote(jsonObject(r));
    const std::optional<NoteRow> stored = m_store.note(r.session->userId, *id);
    if (!stored)
        fail(404, QStringLiteral("not_found"));
    note.id = *id;
    // The creation time stays the server's.
    if (const auto created = DateTime::parse(stored->createdAt))
        note.createdAt = *created;
    note.deviceId = r.session->deviceId;
    note.deviceName = r.session->deviceName;
    const QByteArray text = json::write(note.toJson());
    const NoteRow row{note.id, r.session->userId, note.title, note.content, note.isArchived,
                      note.createdAt.toIso8601(), text};
    if (!m_store.updateNote(r.session->userId, row, nowMs()))
        fail(404, QStringLiteral("not_found"));
    m_hub->noteUpdated(r.session->userId, r.session->deviceId, text);
    HttpResponse resp;
    resp.body = text;
    return resp;
}

HttpResponse NotesHttpServer::deleteNote(const HttpRequest &r, const QString &idText)
{
    const std::optional<qint64> id = parseId(idText);
    if (!id || !m_store.deleteNote(r.session->userId, *id))
        fail(404, QStringLiteral("not_found"));
    m_hub->noteDeleted(r.session->userId, r.session->deviceId, *id);
    return noContent();
}

} // namespace devserver
