#pragma once

// What the notes controller's files share: how a failure is read, list lookups, and the copies between a
// note and its queued operation.
#include "cache/notes_cache.h"
#include "models/note.h"
#include "models/sync_op.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace tavrix::notes_support {

// A failure caught in a coroutine, kept until the handler (which may await) runs outside the catch.
struct Failure
{
    QString text;
    bool network = false;  // the change waits for the next flush; not an attempt
};

Failure failureOf(const std::exception_ptr &error);
// Sent, but no answer came in time: the server may have carried it out.
bool timedOutAfterConnecting(const std::exception_ptr &error);
// The server has no note of that id (deleted for good, on another device).
bool isNotFound(const std::exception_ptr &error);

std::optional<Note> findById(const QList<Note> &list, qint64 id);
bool containsId(const QList<Note> &list, qint64 id);
void toggle(IdSet &set, qint64 id);

// The operation that sends this note, and the note a queued operation sends.
SyncOp opFromNote(SyncOpType type, const Note &note);
Note noteFromOp(const SyncOp &op);
// The same key on every send of one create (its temporary id and queueing time, on this device).
QString createKey(const SyncOp &op, const std::optional<QString> &deviceId);

// Starts a task nobody waits for; its failure is logged, never thrown.
QCoro::Task<> detached(QCoro::Task<> task, QString what);

} // namespace tavrix::notes_support
