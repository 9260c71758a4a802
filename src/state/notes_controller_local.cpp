// The notes controller's local changes: what the user changes is applied here (in memory and in the
// store, in one transaction) and sent, or queued for the flush when it cannot be sent.
#include "state/notes_controller.h"

#include "cache/draft_journal.h"
#include "cache/store.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "services/api_service.h"
#include "services/attempt.h"
#include "services/notification_service.h"
#include "state/notes_controller_support.h"

#include <QLoggingCategory>
#include <QScopeGuard>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

using namespace notes_support;

QCoro::Task<> NotesController::changeAndSend(qint64 id, std::function<void()> apply, std::function<void()> write,
                                             std::function<Note(const Note &)> edit)
{
    const std::optional<Note> copy = applyLocalChange(id, apply, write, edit);
    if (copy)
        co_await updateNote(*copy);
    notify();
}

std::optional<Note> NotesController::applyLocalChange(qint64 id, const std::function<void()> &apply,
                                                      const std::function<void()> &write,
                                                      const std::function<Note(const Note &)> &edit)
{
    // The per-device sets as implicitly shared copies (cheap, and put back whole when the store refuses the
    // change); of the notes only the edited one's records, since a copy of the list would make the edit
    // copy every note.
    const IdSet pinned = m_pinnedIds, favorites = m_favoriteIds, archived = m_archivedIds, trashed = m_trashedIds;
    const IdTextMap colors = m_noteColors, categories = m_noteCategories;
    std::optional<Note> heldBefore, foundBefore;
    apply();
    touch(id);
    std::optional<Note> copy;
    if (edit) {
        if (const Note *held = findHeld(id))
            heldBefore = *held;
        foundBefore = findById(m_searchResults, id);
        if (const std::optional<Note> &note = heldBefore ? heldBefore : foundBefore) {
            noteBase(id, *note);
            copy = edit(*note);
            replaceHeld(id, *copy);
            replaceById(m_searchResults, id, *copy);
        }
    }
    const bool listed = copy && heldBefore;
    if (persist([&] {
            write();
            if (listed)
                NotesCache::writeNoteChanges({*copy}, {}, m_allNotes);
        }))
        return copy;
    if (heldBefore)
        replaceHeld(id, *heldBefore);
    if (foundBefore)
        replaceById(m_searchResults, id, *foundBefore);
    m_pinnedIds = pinned;
    m_favoriteIds = favorites;
    m_archivedIds = archived;
    m_trashedIds = trashed;
    m_noteColors = colors;
    m_noteCategories = categories;
    notify();
    return std::nullopt;
}

void NotesController::_syncReminderForNote(const Note &note)
{
    NotificationService &service = m_notifications ? *m_notifications : NotificationService::instance();
    try {
        if (!note.dueDate || !note.isReminderSet)
            service.cancelReminder(note.id);
        else
            service.scheduleReminder(note.id, *note.dueDate, NotificationService::reminderText(note.content), note.title);
    } catch (const StoreError &e) {
        // The note itself is kept; only its reminder schedule could not be stored.
        qCWarning(lcNotes).noquote() << "[Notes] Reminder not stored:" << e.message();
        setError(S::of().changeNotSavedOnDevice() + QStringLiteral(": ") + e.message());
    }
}

std::pair<Note, SyncOp> NotesController::temporaryCreate(const Note &note) const
{
    qint64 tempId = -now().millisecondsSinceEpoch();
    while (containsId(m_allNotes, tempId) || m_movedIds.contains(tempId) || m_sendingCreates.contains(tempId))
        --tempId;  // two notes created in the same millisecond keep distinct ids
    const Note local = note.copyWith({.id = tempId});
    SyncOp op = opFromNote(SyncOpType::create, local);
    op.createdAt = note.createdAt;
    return {local, op};
}

QCoro::Task<std::optional<Note>> NotesController::addNote(Note note)
{
    finishHydration();  // a change waits for every cached note
    m_lastError.reset();
    notify();
    // The create as it is queued should this send fail: its key goes with the first send too, so a send
    // again after a lost answer finds the note the first one made.
    const std::pair<Note, SyncOp> made = temporaryCreate(note);
    const Note &local = made.first;
    const SyncOp &op = made.second;
    m_sendingCreates.insert(local.id);
    const Attempt<std::optional<Note>> sent = co_await attempt(m_api->addNote(note, createKey(op, m_api->deviceId())));
    m_sendingCreates.remove(local.id);
    if (!sent) {
        const Failure f = failureOf(sent.failure);
        if (!f.network) {
            setError(f.text);
            co_return std::nullopt;
        }
        // It may have been made although no answer came: the flush looks for it before sending again. (A
        // connection that failed is not looked for: offline it is refused, and a server that took the
        // request knows the key.)
        co_return queueCreate(local, op, timedOutAfterConnecting(sent.failure));
    }
    const std::optional<Note> &answer = *sent.value;
    if (!answer)
        co_return std::nullopt;
    // The hub may have brought the new note before the answer did: one entry, never two.
    if (!replaceHeld(answer->id, *answer)) {
        m_allNotes.prepend(*answer);
        keyInFront(answer->id);
    }
    touch(answer->id);
    persist([&] {
        NotesCache::writeNoteChanges({*answer}, {}, m_allNotes);
        keepVersion(nullptr, *answer, VersionSource::localSave);
    });  // the server holds it either way
    _syncReminderForNote(*answer);
    notify();
    co_return answer;
}

// Waits while the note with this id is being kept as a new note.
struct NotesController::KeepDone
{
    NotesController *controller;
    qint64 id;
    bool await_ready() const noexcept { return !controller->m_keepingIds.contains(id); }
    void await_suspend(std::coroutine_handle<> waiter) { controller->m_keepWaiters.append(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<std::optional<Note>> NotesController::updateNote(Note note)
{
    finishHydration();  // a change waits for every cached note
    m_lastError.reset();
    notify();
    // An editor may still hold the temporary id of a note that has reached the server since.
    note.id = resolveId(note.id);
    // A note being kept as a new one (it was deleted elsewhere): the change goes to the new note.
    while (m_keepingIds.contains(note.id)) {
        co_await KeepDone{this, note.id};
        note.id = resolveId(note.id);
    }
    // A negative id never reached the server: the change goes into its queued create, not to the server.
    const bool localOnly = note.id < 0;
    // The version this change was made on, unless an earlier change of the note is still pending.
    if (const Note *held = findHeld(note.id); held && !localOnly)
        noteBase(note.id, *held);
    Attempt<std::optional<Note>> sent;
    if (!localOnly)
        sent = co_await attempt(m_api->updateNote(rebased(note)));
    if (!sent || localOnly) {
        const Failure f = localOnly ? Failure{QString(), true} : failureOf(sent.failure);
        if (!f.network && !localOnly && isNotFound(sent.failure)) {
            if (m_keepingIds.contains(note.id) || m_movedIds.contains(note.id))
                co_return co_await updateNote(note);  // kept meanwhile: to the new note
            if (!co_await keepAsNewNote(note.id, note))
                co_return std::nullopt;
            co_return noteById(note.id);
        }
        if (!f.network) {
            setError(f.text);
            co_return std::nullopt;
        }
        co_return keepUpdateQueued(note);
    }
    const std::optional<Note> &answer = *sent.value;
    if (!answer)
        co_return std::nullopt;
    sentToServer(note, *answer);
    dropBaseIfSettled(answer->id);
    const Note *held = findHeld(answer->id);
    const std::optional<Note> before = held ? std::optional<Note>(*held) : std::nullopt;
    replaceHeld(answer->id, *answer);
    replaceById(m_searchResults, answer->id, *answer);
    touch(answer->id);
    persist([&] {
        NotesCache::writeNoteChanges({*answer}, {}, m_allNotes);
        keepVersion(before ? &*before : nullptr, note, VersionSource::localSave);
        keepVersion(&note, *answer, VersionSource::received);  // the server's, when it merged
    });  // the server holds it either way
    _syncReminderForNote(*answer);
    notify();
    co_return answer;
}

void NotesController::keepQueued(const Note &note, bool inFront)
{
    // The held list has the note already (replaced, or in front when new).
    if (inFront)
        keyInFront(note.id);
    touch(note.id);
    replaceById(m_searchResults, note.id, note);
    _syncReminderForNote(note);
    m_pendingCount = SyncQueue::count();
    notify();
}

std::optional<Note> NotesController::keepUpdateQueued(Note note)
{
    note.id = resolveId(note.id);
    if (note.id < 0) {
        const bool hasCreate = SyncQueue::contains(
            [&](const SyncOp &op) { return op.type == SyncOpType::create && op.localId == note.id; });
        if (!hasCreate) {
            // Nothing would keep this change: say so instead of answering as if saved.
            setError(S::of().changeNotSavedOnDevice());
            return std::nullopt;
        }
    }
    const Note *held = findHeld(note.id);
    const std::optional<Note> before = held ? std::optional<Note>(*held) : std::nullopt;
    replaceHeld(note.id, note);
    const auto undo = [&] {
        if (before)
            replaceHeld(note.id, *before);
    };
    const bool stored = persist([&] {
        NotesCache::writeNoteChanges({note}, {}, m_allNotes);
        keepVersion(before ? &*before : nullptr, note, VersionSource::localSave);
        if (note.id < 0) {
            // Never reached the server: the queued create takes the new content.
            SyncQueue::editLatest(
                [&](const SyncOp &op) { return op.type == SyncOpType::create && op.localId == note.id; },
                [&](const SyncOp &op) {
                    SyncOp replaced = opFromNote(SyncOpType::create, note);
                    replaced.createdAt = op.createdAt;
                    replaced.enqueuedAt = op.enqueuedAt;
                    return replaced;
                });
        } else {
            SyncOp op = opFromNote(SyncOpType::update, note);
            op.serverId = note.id;
            SyncQueue::enqueue(op);
        }
    }, undo);
    if (!stored)
        return std::nullopt;
    keepQueued(note, false);
    return note;
}

std::optional<Note> NotesController::keepCreateQueued(const Note &note)
{
    const std::pair<Note, SyncOp> made = temporaryCreate(note);
    return queueCreate(made.first, made.second, false);
}

std::optional<Note> NotesController::queueCreate(const Note &local, const SyncOp &op, bool uncertain)
{
    // Listed and cached only together with its queued create.
    m_allNotes.prepend(local);
    if (!persist(
            [&] {
                SyncQueue::enqueue(op);
                NotesCache::writeNoteChanges({local}, {}, m_allNotes);
                keepVersion(nullptr, local, VersionSource::localSave);
                if (uncertain)
                    NotesCache::writeUncertainCreates(NotesCache::readUncertainCreates() << op.localId);
            },
            [&] { m_allNotes.removeIf([&](const Note &n) { return n.id == local.id; }); }))
        return std::nullopt;
    keepQueued(local, true);
    return local;
}

std::optional<Note> NotesController::keepLocally(const Note &note)
{
    finishHydration();  // a change waits for every cached note
    // A note that is no longer here (deleted meanwhile) or whose temporary id has no queued create left
    // is kept as a new note: the text is what matters.
    const qint64 id = resolveId(note.id);
    const bool existing = id > 0 ? findHeld(id) != nullptr
                                 : id < 0 && SyncQueue::contains([&](const SyncOp &op) {
                                       return op.type == SyncOpType::create && op.localId == id;
                                   });
    if (existing)
        return keepUpdateQueued(note.copyWith({.id = id}));
    return keepCreateQueued(note);
}

void NotesController::keepOpenEditors()
{
    finishHydration();  // a change waits for every cached note
    emit keepRequested();
}

int NotesController::recoverDrafts()
{
    finishHydration();  // a change waits for every cached note
    QList<EditorDraftRecord> drafts;
    try {
        drafts = DraftJournal::readAll();
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Drafts could not be read:" << e.message();
        return 0;
    }
    int recovered = 0;
    for (const EditorDraftRecord &d : std::as_const(drafts)) {
        if (DraftJournal::isLive(d.key))
            continue;  // an editor of this run still has it
        const std::optional<Note> held = d.noteId ? noteById(resolveId(*d.noteId)) : std::nullopt;
        const bool differs = held ? held->title != d.title || held->content != d.content
                                  : !(d.title.isEmpty() && d.content.isEmpty());
        if (differs) {
            Note n;
            if (held) {
                n = held->copyWith({.title = d.title, .content = d.content});
                n.categoryId = d.categoryId;
                if (n.imagePaths || !d.imagePaths.isEmpty())
                    n.imagePaths = d.imagePaths;
            } else {
                n.id = 0;
                n.title = d.title;
                n.content = d.content;
                n.createdAt = DateTime::nowLocal();
                n.categoryId = d.categoryId;
                n.isReminderSet = false;
                n.imagePaths = d.imagePaths;
                n.deviceName = QStringLiteral("Current Device");
            }
            if (!keepLocally(n))
                continue;  // the draft stays for the next start
            ++recovered;
            qCInfo(lcNotes).noquote() << "[Notes] Recovered the unsaved text of"
                                      << (held ? QStringLiteral("note %1").arg(held->id) : QStringLiteral("a new note"));
        }
        try {
            DraftJournal::remove(d.key);
        } catch (const StoreError &e) {
            qCWarning(lcNotes).noquote() << "[Notes] Draft not removed:" << e.message();
        }
    }
    if (recovered > 0) {
        m_recoveredDrafts += recovered;
        notify();
    }
    return recovered;
}

void NotesController::acknowledgeRecoveredDrafts()
{
    if (m_recoveredDrafts == 0)
        return;
    m_recoveredDrafts = 0;
    notify();
}

QCoro::Task<bool> NotesController::keepAsNewNote(qint64 goneId, Note latest)
{
    // One at a time per note: a change that meets the gone note meanwhile waits, then goes to the new one.
    m_keepingIds.insert(goneId);
    const auto done = qScopeGuard([this, goneId] {
        m_keepingIds.remove(goneId);
        for (const std::coroutine_handle<> waiter : std::exchange(m_keepWaiters, {}))
            QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    });
    const auto updatesOfGone = [goneId](const SyncOp &o) {
        return o.type == SyncOpType::update && o.localId == goneId;
    };
    const auto dropGone = [&] {
        m_allNotes.removeIf([&](const Note &n) { return n.id == goneId; });
        m_searchResults.removeIf([&](const Note &n) { return n.id == goneId; });
        touch(goneId);
        reorder();
    };
    NotificationService &reminders = m_notifications ? *m_notifications : NotificationService::instance();
    if (latest.isTrashed) {
        // Trashed here and deleted for good elsewhere: nobody wants it, nothing to keep.
        const bool wasTrashed = m_trashedIds.removeAll(goneId) > 0;
        dropGone();
        persist([&] {
            SyncQueue::removeWhere(updatesOfGone);
            NotesCache::writeNoteChanges({}, {goneId}, m_allNotes);
            if (wasTrashed)
                NotesCache::writeTrashedIds(m_trashedIds);
        });
        reminders.cancelReminder(goneId);
        m_pendingCount = SyncQueue::count();
        notify();
        co_return true;
    }
    Note fresh = latest;
    fresh.id = 0;
    fresh.createdAt = now();
    const std::optional<Note> made = co_await addNote(fresh);  // sent, or queued while offline
    if (!made)
        co_return false;
    const qint64 newId = made->id;
    dropGone();
    touch(newId);
    // Whoever still holds the gone id (an open editor, a moved temporary id) reaches the new note.
    for (auto it = m_movedIds.begin(); it != m_movedIds.end(); ++it)
        if (it.value() == goneId)
            it.value() = newId;
    m_movedIds.insert(goneId, newId);
    persist([&] {
        SyncQueue::removeWhere(updatesOfGone);
        NotesCache::writeNoteChanges({}, {goneId}, m_allNotes);
        moveDeviceStateToServerId(goneId, newId);
    });
    reminders.cancelReminder(goneId);
    m_pendingCount = SyncQueue::count();
    emit noteIdMoved(goneId, newId);
    emit notice(S::of().noteKeptAsNewNote());
    notify();
    co_return true;
}

QCoro::Task<bool> NotesController::deleteNote(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    co_await moveToTrash(id);
    NotificationService &service = m_notifications ? *m_notifications : NotificationService::instance();
    service.cancelReminder(id);
    co_return true;
}

QCoro::Task<> NotesController::moveToTrash(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    const DateTime trashedAt = DateTime::nowLocal();
    auto send = changeAndSend(
        id, [&] { if (!m_trashedIds.contains(id)) m_trashedIds.append(id); },
        [&] { NotesCache::writeTrashedIds(m_trashedIds); },
        [&](const Note &n) { return n.copyWith({.isTrashed = true, .trashedAt = trashedAt}); });
    co_await std::move(send);
}

QCoro::Task<> NotesController::restoreFromTrash(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    auto send = changeAndSend(
        id, [&] { m_trashedIds.removeAll(id); }, [&] { NotesCache::writeTrashedIds(m_trashedIds); },
        [](const Note &n) { return n.copyWith({.isTrashed = false, .clearTrashedAt = true}); });
    co_await std::move(send);
}

QCoro::Task<bool> NotesController::permanentlyDelete(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    m_lastError.reset();
    notify();
    const Attempt<bool> deleted = co_await attempt(m_api->deleteNote(id));
    if (!deleted) {
        setError(failureOf(deleted.failure).text);
        co_return false;
    }
    if (!*deleted.value)
        co_return false;
    m_allNotes.removeIf([id](const Note &n) { return n.id == id; });
    m_searchResults.removeIf([id](const Note &n) { return n.id == id; });
    m_trashedIds.removeAll(id);
    touch(id);
    // Gone from the server: a store that refuses only keeps a stale copy, which the next refresh drops.
    persist([&] {
        NotesCache::writeNoteChanges({}, {id}, m_allNotes);
        NotesCache::writeTrashedIds(m_trashedIds);
        try {
            m_history.forgetNote(id, now());  // kept a while, for restoring as a new note
        } catch (const StoreError &e) {
            qCWarning(lcNotes).noquote() << "[Notes] History of a deleted note not marked:" << e.message();
        }
    });
    notify();
    co_return true;
}

void NotesController::togglePin(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    applyLocalChange(id, [&] { toggle(m_pinnedIds, id); }, [&] { NotesCache::writePinnedIds(m_pinnedIds); }, {});
    notify();
}

void NotesController::toggleFavorite(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    applyLocalChange(id, [&] { toggle(m_favoriteIds, id); }, [&] { NotesCache::writeFavoriteIds(m_favoriteIds); },
                     {});
    notify();
}

QCoro::Task<> NotesController::toggleArchive(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    auto send = changeAndSend(
        id, [&] { toggle(m_archivedIds, id); }, [&] { NotesCache::writeArchivedIds(m_archivedIds); },
        [&](const Note &n) { return n.copyWith({.isArchived = m_archivedIds.contains(id)}); });
    co_await std::move(send);
}

QCoro::Task<> NotesController::setNoteColor(qint64 id, std::optional<QString> key)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    auto send = changeAndSend(
        id, [&] { m_noteColors.insert(id, key); }, [&] { NotesCache::writeNoteColors(m_noteColors); },
        [&](const Note &n) { return n.copyWith({.color = key}); });
    co_await std::move(send);
}

QCoro::Task<> NotesController::setNoteCategory(qint64 id, std::optional<QString> categoryId)
{
    finishHydration();  // a change waits for every cached note
    id = resolveId(id);
    auto send = changeAndSend(
        id,
        [&] {
            if (categoryId)
                m_noteCategories.insert(id, categoryId);
            else
                m_noteCategories.remove(id);
        },
        [&] { NotesCache::writeNoteCategories(m_noteCategories); },
        [&](const Note &n) {
            return categoryId ? n.copyWith({.categoryId = categoryId}) : n.copyWith({.clearCategory = true});
        });
    co_await std::move(send);
}

void NotesController::moveDeviceStateToServerId(qint64 temporaryId, qint64 serverId)
{
    const auto moveIn = [&](IdSet &set) {
        const qsizetype at = set.indexOf(temporaryId);
        if (at < 0)
            return false;
        if (set.contains(serverId))
            set.removeAt(at);
        else
            set[at] = serverId;
        return true;
    };
    const auto moveKey = [&](IdTextMap &map) {
        if (!map.contains(temporaryId))
            return false;
        map.insert(serverId, map.take(temporaryId));
        return true;
    };
    if (moveIn(m_pinnedIds))
        NotesCache::writePinnedIds(m_pinnedIds);
    if (moveIn(m_favoriteIds))
        NotesCache::writeFavoriteIds(m_favoriteIds);
    if (moveIn(m_archivedIds))
        NotesCache::writeArchivedIds(m_archivedIds);
    if (moveIn(m_trashedIds))
        NotesCache::writeTrashedIds(m_trashedIds);
    if (moveKey(m_noteColors))
        NotesCache::writeNoteColors(m_noteColors);
    if (moveKey(m_noteCategories))
        NotesCache::writeNoteCategories(m_noteCategories);
}

bool NotesController::hasDeviceState(qint64 id) const
{
    return m_pinnedIds.contains(id) || m_favoriteIds.contains(id) || m_archivedIds.contains(id)
           || m_trashedIds.contains(id) || m_noteColors.contains(id) || m_noteCategories.contains(id);
}

DeviceNoteState NotesController::storedDeviceState()
{
    return {NotesCache::readPinnedIds(),   NotesCache::readFavoriteIds(), NotesCache::readArchivedIds(),
            NotesCache::readTrashedIds(),  NotesCache::readNoteColors(),  NotesCache::readNoteCategories()};
}

bool NotesController::restoreDeviceState(const DeviceNoteState &kept)
{
    finishHydration();  // a change waits for every cached note
    auto join = [](IdSet &held, const IdSet &more) {
        for (qint64 id : more)
            if (!held.contains(id))
                held.append(id);
    };
    auto fill = [](IdTextMap &held, const IdTextMap &more) {
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            if (!held.contains(it.key()))
                held.insert(it.key(), it.value());
    };
    DeviceNoteState next{m_pinnedIds, m_favoriteIds, m_archivedIds, m_trashedIds, m_noteColors, m_noteCategories};
    join(next.pinned, kept.pinned);
    join(next.favorites, kept.favorites);
    join(next.archived, kept.archived);
    join(next.trashed, kept.trashed);
    fill(next.colors, kept.colors);
    fill(next.categories, kept.categories);
    const bool stored = persist([&] {
        NotesCache::writePinnedIds(next.pinned);
        NotesCache::writeFavoriteIds(next.favorites);
        NotesCache::writeArchivedIds(next.archived);
        NotesCache::writeTrashedIds(next.trashed);
        NotesCache::writeNoteColors(next.colors);
        NotesCache::writeNoteCategories(next.categories);
    });
    if (!stored) {
        notify();
        return false;
    }
    m_pinnedIds = next.pinned;
    m_favoriteIds = next.favorites;
    m_archivedIds = next.archived;
    m_trashedIds = next.trashed;
    m_noteColors = next.colors;
    m_noteCategories = next.categories;
    touchAll();
    notify();
    return true;
}

} // namespace tavrix
