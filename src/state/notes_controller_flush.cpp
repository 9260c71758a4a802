// The notes controller's queue flush: one flush at a time, each queued change sent in queue order (or
// held back while its back-off runs), what the server's answer leaves to do, and a create's landing.
#include "state/notes_controller.h"

#include "cache/store.h"
#include "cache/sync_queue.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/attempt.h"
#include "services/notification_service.h"
#include "state/notes_controller_support.h"

#include <QLoggingCategory>

#include <memory>
#include <set>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

using namespace notes_support;

std::chrono::seconds NotesController::backoffDelay(int attempts)
{
    if (attempts < 1)
        return std::chrono::seconds(0);
    if (attempts >= 7)
        return std::chrono::seconds(300);
    return std::chrono::seconds(std::min(300, 5 << (attempts - 1)));
}

namespace {

std::tuple<qint64, qint64, int> attemptKey(const SyncOp &op)
{
    return {op.enqueuedAt.microsecondsSinceEpoch(), op.localId, int(op.type)};
}

} // namespace

bool NotesController::isInBackoff(const SyncOp &op) const
{
    const auto delay = backoffDelay(op.attempts);
    if (!op.lastAttemptAt || delay.count() == 0)
        return false;
    // A failure recorded in this run waits on the monotonic clock: the wall clock set back or forward since
    // neither holds the operation longer nor lets it go sooner. One recorded before (an earlier run, another
    // instance) is measured on the wall clock; when its time lies ahead of now (the clock was ahead then, or
    // has been set back since), its wait runs from the moment this run first saw it, so it is never longer
    // than the delay.
    const auto key = attemptKey(op);
    const std::chrono::milliseconds monotonic = m_monotonic();
    auto seen = m_attemptsSeen.find(key);
    if (seen == m_attemptsSeen.end() || seen->second.stamp != *op.lastAttemptAt) {
        const qint64 elapsedUs = now().microsecondsSinceEpoch() - op.lastAttemptAt->microsecondsSinceEpoch();
        if (elapsedUs >= 0)
            return elapsedUs < qint64(delay.count()) * 1000000;
        seen = m_attemptsSeen.insert_or_assign(key, AttemptSeen{*op.lastAttemptAt, monotonic}).first;
    }
    return monotonic - seen->second.since < delay;
}

void NotesController::keyMoved(qint64 from, qint64 to)
{
    if (m_orderStale)
        return;
    const auto key = m_orderKeys.constFind(from);
    if (key == m_orderKeys.cend() || m_orderKeys.contains(to)) {
        reorder();
        return;
    }
    // The old id keeps its key: a list row of it finds its place there, and no note of that id.
    const qint64 place = *key;
    m_orderKeys.insert(to, place);
}

// Waits until no other flush runs, then holds the turn. A flush that ends hands the turn to the next waiter
// itself, so no flush asked for later can slip in between.
struct NotesController::FlushTurn
{
    NotesController *controller;
    bool await_ready() const noexcept
    {
        if (controller->m_flushing)
            return false;
        controller->m_flushing = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { controller->m_flushWaiters.append(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<> NotesController::_flushQueue(bool force, std::optional<SyncOp> only)
{
    // One flush at a time: one asked for meanwhile waits for it, then sends only what is still queued.
    co_await FlushTurn{this};
    const Attempt<void> flushed = co_await attempt(flushOnce(force, std::move(only)));
    // The bases of notes whose changes the server has all taken go.
    for (const qint64 id : m_bases.keys())
        dropBaseIfSettled(id);
    if (m_flushWaiters.isEmpty()) {
        m_flushing = false;
    } else {
        // The next waiter runs from the event loop, after this flush has finished unwinding.
        const std::coroutine_handle<> next = m_flushWaiters.takeFirst();
        QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
    }
    if (!flushed)
        std::rethrow_exception(flushed.failure);
}

namespace {

// A failure after which the request may have reached the server although no answer came.
bool mayHaveArrived(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.kind() && isNetworkFailure(*e.kind()) && *e.kind() != ApiFailureKind::connectionTimeout;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<std::optional<Note>> NotesController::sendCreate(const SyncOp &op, Note note)
{
    // An earlier send may have been carried out with its answer lost: a server that ignores the key
    // would make a second note, so look for the first one (this device, same creation time and title).
    const IdSet uncertain = NotesCache::readUncertainCreates();
    if (uncertain.contains(op.localId) && op.createdAt) {
        const QList<Note> listed = co_await m_api->getNotes();
        const auto device = m_api->deviceId();
        for (const Note &n : listed)
            if (n.deviceId == device && n.createdAt == *op.createdAt && n.title == note.title)
                co_return n;
        // Dropped from the queue while the listing was on its way: never sent.
        if (!SyncQueue::find(op))
            co_return std::nullopt;
    }
    Attempt<std::optional<Note>> created = co_await attempt(m_api->addNote(note, createKey(op, m_api->deviceId())));
    if (!created) {
        if (mayHaveArrived(created.failure) && !uncertain.contains(op.localId))
            persist([&] { NotesCache::writeUncertainCreates(IdSet(uncertain) << op.localId); });
        std::rethrow_exception(created.failure);
    }
    co_return std::move(*created.value);
}

// What a sent operation leaves to do (an accepted update leaves the queue; a created note takes the
// temporary one's place) runs while the next request is on its way: from the event loop, once it has
// started that request (Qt starts a request there). It always runs before the flush ends, and never
// before the server's answer. An operation of the note it concerns waits for it.
struct NotesController::FlushSettling
{
    struct Pending
    {
        std::function<void()> work;
        std::exception_ptr failure;
    };
    // Shared with the event loop's call, which may come after the flush has ended.
    const std::shared_ptr<Pending> pending = std::make_shared<Pending>();
    std::optional<qint64> note, serverNote;

    // An operation of this note waits until the work left has run.
    bool holds(qint64 localId) const { return pending->work && (localId == note || localId == serverNote); }
    // The work a sent operation leaves, of the note(s) given.
    void leave(std::function<void()> work, std::optional<qint64> of = {}, std::optional<qint64> serverOf = {})
    {
        pending->work = std::move(work);
        note = of;
        serverNote = serverOf;
    }
    // Runs it now when it has not run yet; a failure of it, here or in the event loop, is thrown.
    void now()
    {
        note.reset();
        serverNote.reset();
        if (const auto work = std::exchange(pending->work, {}))
            work();
        if (const auto failure = std::exchange(pending->failure, nullptr))
            std::rethrow_exception(failure);
    }
    // Runs it from the event loop, once the request just started is out.
    void meanwhile(QObject *context) const
    {
        if (!pending->work)
            return;
        QMetaObject::invokeMethod(context, [pending = pending] {
            if (const auto work = std::exchange(pending->work, {})) {
                try {
                    work();
                } catch (...) {
                    pending->failure = std::current_exception();
                }
            }
        }, Qt::QueuedConnection);
    }
};

QCoro::Task<> NotesController::flushOnce(bool force, std::optional<SyncOp> only)
{
    QList<SyncQueue::Queued> ops = SyncQueue::readQueued();
    if (!only && !m_attemptsSeen.empty()) {
        // Failed attempts of operations no longer queued are forgotten.
        std::set<std::tuple<qint64, qint64, int>> queued;
        for (const SyncQueue::Queued &listed : std::as_const(ops))
            queued.insert(attemptKey(listed.op));
        std::erase_if(m_attemptsSeen, [&](const auto &seen) { return !queued.count(seen.first); });
    }
    if (ops.isEmpty())
        co_return;
    if (only)
        ops.removeIf([&](const SyncQueue::Queued &listed) { return !listed.op.isSameAs(*only); });

    FlushSettling settling;
    // In queue order: the order the changes were made, not that of their times.
    for (const SyncQueue::Queued &listed : std::as_const(ops)) {
        if (settling.holds(listed.op.localId))
            settling.now();
        // As it is queued now (its row): removed meanwhile (never sent), or edited in place (sent as it is now).
        std::optional<SyncQueue::Queued> current;
        if (std::optional<SyncOp> now = SyncQueue::at(listed.row))
            current = SyncQueue::Queued{listed.row, std::move(*now)};
        if (!current)
            continue;
        const SyncOp &op = current->op;
        if (!force && isInBackoff(op))
            continue;

        std::exception_ptr error;
        try {
            // The previous operation's remainder runs while this request is out; its failure counts once
            // this request has been answered.
            switch (op.type) {
            case SyncOpType::delete_:
                co_await flushDelete(settling, op);
                break;
            case SyncOpType::update:
                co_await flushUpdate(settling, current->row, op);
                break;
            case SyncOpType::create:
                co_await flushCreate(settling, op);
                break;
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            settling.now();
            if (!co_await flushFailed(current->row, op, error))
                co_return;
        }
    }
    settling.now();
    m_pendingCount = SyncQueue::count();
}

QCoro::Task<> NotesController::flushDelete(FlushSettling &settling, const SyncOp &op)
{
    settling.now();
    co_await m_api->deleteNote(op.targetId());
    SyncQueue::removeOfNote(op.localId, [](const SyncOp &o, qint64) { return o.type == SyncOpType::delete_; });
}

QCoro::Task<> NotesController::flushUpdate(FlushSettling &settling, qint64 row, const SyncOp &op)
{
    const Note note = noteFromOp(op);
    auto sending = m_api->updateNote(rebased(note));  // the request is out once this returns
    settling.meanwhile(this);
    const std::optional<Note> answer = co_await std::move(sending);
    settling.now();
    if (answer)
        sentToServer(note, *answer);
    settling.leave([this, localId = op.localId, row] { settleUpdate(localId, row); });
}

void NotesController::settleUpdate(qint64 localId, qint64 row)
{
    // Later updates of the same note (queued after it, whatever their times) hold newer content: they stay
    // and are sent after this one.
    SyncQueue::removeOfNote(localId, [row](const SyncOp &o, qint64 at) { return o.type == SyncOpType::update && at <= row; });
}

QCoro::Task<> NotesController::flushCreate(FlushSettling &settling, const SyncOp &op)
{
    Note note = noteFromOp(op);
    note.id = 0;
    auto sending = sendCreate(op, note);
    settling.meanwhile(this);
    const std::optional<Note> created = co_await std::move(sending);
    settling.now();
    if (!created)
        co_return;  // stays queued, without a new attempt
    settling.leave([this, op, note, created = *created] { settleCreate(op, note, created); }, op.localId, created->id);
}

QCoro::Task<bool> NotesController::flushFailed(qint64 row, const SyncOp &op, const std::exception_ptr &error)
{
    const Failure f = failureOf(error);
    if (f.network)
        co_return false;  // not an attempt; the next flush tries again
    if (op.type == SyncOpType::update && isNotFound(error)) {
        if (m_keepingIds.contains(op.localId) || m_movedIds.contains(op.localId))
            co_return true;  // kept as a new note by the change that met it first; its updates go with it
        // Deleted for good on another device: the newest queued change of it becomes a new note.
        SyncOp newest = op;
        for (const SyncOp &o : SyncQueue::readAll())
            if (o.type == SyncOpType::update && o.localId == op.localId && !o.enqueuedAt.isBefore(newest.enqueuedAt))
                newest = o;
        if (co_await keepAsNewNote(op.localId, noteFromOp(newest)))
            co_return true;
    }
    m_lastError = f.text;
    // As it is queued now (an edit may have changed it in place meanwhile), with one more attempt.
    if (std::optional<SyncOp> failed = SyncQueue::at(row); failed && failed->isSameAs(op)) {
        failed->attempts += 1;
        failed->lastError = f.text;
        failed->lastAttemptAt = now().toUtc();
        if (SyncQueue::replaceAt(row, *failed))
            m_attemptsSeen.insert_or_assign(attemptKey(*failed), AttemptSeen{*failed->lastAttemptAt, m_monotonic()});
    }
    notify();
    co_return false;
}

void NotesController::settleCreate(const SyncOp &op, const Note &sent, const Note &created)
{
    // What the server holds may differ from the queued create: the note was edited while its create was on
    // the way (the edit replaced the queued create in place), or an earlier send made it. Then the create
    // becomes an update of the server's note instead of being dropped.
    const bool serverHasIt = created.title == sent.title && created.content == sent.content;
    const bool moved = op.localId != created.id;
    std::optional<SyncOp> editedMeanwhile;
    Note held = created;
    bool rowMoved = false;
    // The queue and the cached row change in one transaction; when the store refuses, nothing has changed
    // here either, the create stays queued and is sent again (with the same key).
    SyncQueue::ensureInitialized();
    Store::instance().queueTransaction([&] {
        editedMeanwhile.reset();
        SyncQueue::changeOfNote(op.localId, [&](const SyncOp &o) -> std::optional<SyncOp> {
            if (o.type != SyncOpType::create)
                return o;
            if ((o == op && serverHasIt) || editedMeanwhile)
                return std::nullopt;
            SyncOp update = o;
            update.type = SyncOpType::update;
            update.localId = created.id;
            update.serverId = created.id;
            update.attempts = 0;
            update.lastError.reset();
            update.lastAttemptAt.reset();
            editedMeanwhile = update;
            return update;
        });
        held = created;
        if (editedMeanwhile) {
            if (const Note *local = findHeld(op.localId))
                held = local->copyWith({.id = created.id});
            else if (const auto found = noteById(op.localId))
                held = found->copyWith({.id = created.id});
        }
        // The server's note takes the temporary note's row; a row of it the hub brought makes way.
        rowMoved = NotesCache::writeNoteMoved(op.localId, held);
        IdSet uncertain = NotesCache::readUncertainCreates();
        if (uncertain.removeAll(op.localId))
            NotesCache::writeUncertainCreates(uncertain);
    });
    // The hub may have brought the server's note already: it gives way to the one held here.
    if (moved && findHeld(created.id)) {
        m_allNotes.removeIf([&](const Note &n) { return n.id == created.id; });
        reorder();
    }
    if (moved)
        m_searchResults.removeIf([&](const Note &n) { return n.id == created.id; });
    // The server's note takes the temporary one's place, with its order key (and its per-device state,
    // below); only these two ids are told to the lists.
    if (!replaceHeld(op.localId, held))
        replaceById(m_allNotes, op.localId, held);
    replaceById(m_searchResults, op.localId, held);
    if (moved)
        keyMoved(op.localId, created.id);
    touch(op.localId);
    touch(held.id);
    if (!rowMoved)
        persist([&] { NotesCache::writeNoteChanges({held}, QList<qint64>{op.localId, created.id}, m_allNotes); });
    if (moved) {
        if (hasDeviceState(op.localId))
            persist([&] { moveDeviceStateToServerId(op.localId, created.id); });
        try {
            m_history.moveNote(op.localId, created.id);
        } catch (const StoreError &e) {
            qCWarning(lcNotes).noquote() << "[Notes] History not moved to the server's id:" << e.message();
        }
        for (auto it = m_movedIds.begin(); it != m_movedIds.end(); ++it)
            if (it.value() == op.localId)
                it.value() = created.id;  // a gone note's id that led to this temporary one
        m_movedIds.insert(op.localId, created.id);
        NotificationService &service = m_notifications ? *m_notifications : NotificationService::instance();
        service.cancelReminder(op.localId);
        _syncReminderForNote(held);
        emit noteIdMoved(op.localId, created.id);
    }
    notify();
}

QCoro::Task<> NotesController::syncNow()
{
    co_await flushReporting(std::nullopt);
}

QCoro::Task<> NotesController::retrySyncOp(SyncOp op)
{
    finishHydration();  // a change waits for every cached note
    co_await flushReporting(std::move(op));
}

QCoro::Task<> NotesController::flushReporting(std::optional<SyncOp> only)
{
    m_lastError.reset();
    notify();
    try {
        co_await _flushQueue(true, std::move(only));
    } catch (...) {
        m_lastError = failureOf(std::current_exception()).text;
    }
    m_pendingCount = SyncQueue::count();
    notify();
}

void NotesController::removeSyncOp(const SyncOp &op)
{
    finishHydration();  // a change waits for every cached note
    SyncQueue::removeWhere([&](const SyncOp &o) { return o.isSameAs(op); });
    m_pendingCount = SyncQueue::count();
    notify();
}

void NotesController::clearSyncQueue()
{
    finishHydration();  // a change waits for every cached note
    SyncQueue::clear();
    m_pendingCount = 0;
    notify();
}

void NotesController::removeSyncOps(const QList<SyncOp> &ops)
{
    finishHydration();  // a change waits for every cached note
    const auto sameChange = [](SyncOp queued, const SyncOp &read) {
        queued.attempts = read.attempts;
        queued.lastError = read.lastError;
        queued.lastAttemptAt = read.lastAttemptAt;
        return queued == read;
    };
    SyncQueue::removeWhere([&](const SyncOp &o) {
        return std::any_of(ops.cbegin(), ops.cend(), [&](const SyncOp &read) { return sameChange(o, read); });
    });
    m_pendingCount = SyncQueue::count();
    notify();
}

QList<SyncOp> NotesController::getPendingSyncOps() const { return SyncQueue::readAll(); }

} // namespace tavrix
