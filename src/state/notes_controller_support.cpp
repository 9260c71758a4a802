/*
 * Sorts the exceptions kept from a failed send and converts between notes and queued operations.
 * The three exception readers rethrow the stored pointer and go by its type, which lets the
 * controller choose between reporting an error, queueing the change and keeping the note as a new
 * one. No function here keeps state between calls.
 */
#include "state/notes_controller_support.h"

#include "models/record_error.h"
#include "services/api_exception.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix::notes_support {

namespace {

// The fields a note and its queued operation hold alike, from one to the other.
template<typename From, typename To>
void copyShared(const From &from, To &to)
{
    to.color = from.color;
    to.categoryId = from.categoryId;
    to.isArchived = from.isArchived;
    to.isTrashed = from.isTrashed;
    to.trashedAt = from.trashedAt;
    to.dueDate = from.dueDate;
    to.isReminderSet = from.isReminderSet;
}

} // namespace

Failure failureOf(const std::exception_ptr &error)
{
    // The specific types stand before std::exception because the first matching handler wins. A
    // 401 counts as network, so updateNote queues the change instead of reporting it.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A refused sign-in (401) is no fault of the change: it waits, like one that found no network, and
        // goes when the user has signed in again.
        return {e.toString(), (e.kind() && isNetworkFailure(*e.kind())) || e.statusCode() == 401};
    } catch (const RecordError &e) {
        return {e.message(), false};
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what()), false};
    } catch (...) {
        return {QStringLiteral("Unknown error"), false};
    }
}

bool timedOutAfterConnecting(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // An exception without a kind compares unequal to both, so an answer that carries only a
        // status code gives false.
        return e.kind() == ApiFailureKind::sendTimeout || e.kind() == ApiFailureKind::receiveTimeout;
    } catch (...) {
        return false;
    }
}

bool isNotFound(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

std::optional<Note> findById(const QList<Note> &list, qint64 id)
{
    for (const Note &n : list)
        if (n.id == id)
            return n;
    return std::nullopt;
}

bool containsId(const QList<Note> &list, qint64 id)
{
    return std::any_of(list.cbegin(), list.cend(), [id](const Note &n) { return n.id == id; });
}

void toggle(IdSet &set, qint64 id)
{
    // A re-added id goes to the end: toggling 5 twice turns [5, 7] into [7, 5].
    if (!set.removeOne(id))
        set.append(id);
}

SyncOp opFromNote(SyncOpType type, const Note &note)
{
    SyncOp op;
    op.type = type;
    // May be a negative temporary id. createdAt and serverId are left to the caller.
    op.localId = note.id;
    op.title = note.title;
    op.content = note.content;
    copyShared(note, op);
    return op;
}

Note noteFromOp(const SyncOp &op)
{
    Note note;
    note.id = op.targetId();
    note.title = op.title.value_or(QString());
    note.content = op.content.value_or(QString());
    note.createdAt = op.createdAt.value_or(DateTime::nowLocal());
    copyShared(op, note);
    return note;
}

QString createKey(const SyncOp &op, const std::optional<QString> &deviceId)
{
    // The content is left out and keepUpdateQueued carries enqueuedAt over, so editing a queued
    // create keeps its key. The newlines keep 1 and 23 apart from 12 and 3.
    const QByteArray parts = deviceId.value_or(QString()).toUtf8() + '\n' + QByteArray::number(op.localId) + '\n'
                             + QByteArray::number(op.enqueuedAt.microsecondsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(parts, QCryptographicHash::Sha256).toHex());
}

// Both parameters are taken by value, so the coroutine owns them after the caller has returned.
QCoro::Task<> detached(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        qCDebug(lcNotes).noquote() << what << "failed:" << failureOf(std::current_exception()).text;
    }
}

} // namespace tavrix::notes_support
