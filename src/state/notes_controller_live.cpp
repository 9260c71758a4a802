// The notes controller's live hub: notes changed or deleted on other devices, who else has the open note,
// and its live content.
#include "state/notes_controller.h"

#include "cache/store.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "state/notes_controller_support.h"

#include <QLoggingCategory>
#include <QTimer>

// Keeps the held notes, the cache and the reminders in step with what the sync hub reports, and
// passes this device's live typing on to it. setupSync ties the hub's signals to the slots here,
// then connects. A changed or deleted note first waits for hydration to end, then goes into
// m_allNotes, is marked with touch, is written through persist, and is announced by notify. Live
// content and presence take a shorter path and stay in memory. Reminders are followed for single
// notes as they arrive, and for the whole held list in timer turns.
Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

using namespace notes_support;

void NotesController::setupSync(const QString &token)
{
    if (!m_sync)
        return;
    // The wiring is done once, since a second connect to the same slot would run it twice for each
    // signal. It comes before the hub is connected, so early events find their slots.
    if (!m_hubWired) {
        m_hubWired = true;
        connect(m_sync, &SyncService::noteUpdated, this, &NotesController::onNoteUpdated);
        connect(m_sync, &SyncService::noteDeleted, this, &NotesController::onNoteDeleted);
        connect(m_sync, &SyncService::presenceUpdate, this, &NotesController::onPresenceUpdate);
        connect(m_sync, &SyncService::contentUpdate, this, &NotesController::onContentUpdate);
        connect(m_sync, &SyncService::connected, this, &NotesController::hubConnected);
    }
    detached(m_sync->connect(token), QStringLiteral("[Sync] Connect"));
    detached(loadCategories(), QStringLiteral("[Notes] Categories"));
}

void NotesController::followReminders(const QList<Note> &notes)
{
    NotificationService &service = m_notifications ? *m_notifications : NotificationService::instance();
    try {
        // Only notes with a reminder, or with one scheduled here that may have gone: not every listed note.
        service.initialize();
        const auto scheduled = service.scheduled();
        QList<NotificationService::NoteReminder> reminders;
        for (const Note &n : notes) {
            if (n.id <= 0)
                continue;  // this device's own, scheduled when stored
            // A note that is scheduled here but no longer has a set reminder still goes into the
            // list, with no date and empty texts.
            const bool set = n.dueDate && n.isReminderSet;
            if (!set && !scheduled.contains(n.id))
                continue;
            reminders.append({n.id, set ? n.dueDate : std::nullopt,
                              set ? NotificationService::reminderText(n.content) : QString(),
                              set ? n.title : QString()});
        }
        service.followNotes(reminders);
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Reminders not stored:" << e.message();
    }
}

// Spreads the work over turns of the event loop. Ids are kept rather than notes, so each turn
// takes the note as it is then and passes over one that has gone. With a kRemindersPerTurn of 50,
// 120 ids would take turns of 50, 50 and 20.
void NotesController::followHeldReminders()
{
    NotificationService &service = m_notifications ? *m_notifications : NotificationService::instance();
    QHash<qint64, NotificationService::Scheduled> scheduled;
    try {
        service.initialize();
        scheduled = service.scheduled();
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Reminders not read:" << e.message();
        return;
    }
    // A call during an unfinished pass starts over with a new list; the same timer serves both.
    m_remindersLeft.clear();
    for (const Note &n : std::as_const(m_allNotes))
        if (n.id > 0 && ((n.dueDate && n.isReminderSet) || scheduled.contains(n.id)))
            m_remindersLeft.append(n.id);
    if (!m_reminderSteps) {
        m_reminderSteps = new QTimer(this);
        m_reminderSteps->setInterval(0);
        connect(m_reminderSteps, &QTimer::timeout, this, [this] {
            QList<Note> turn;
            for (qsizetype k = 0; k < kRemindersPerTurn && !m_remindersLeft.isEmpty(); ++k)
                if (const Note *held = findHeld(m_remindersLeft.takeLast()))
                    turn.append(*held);
            followReminders(turn);
            if (m_remindersLeft.isEmpty())
                m_reminderSteps->stop();
        });
    }
    if (!m_remindersLeft.isEmpty())
        m_reminderSteps->start();
}

void NotesController::onNoteUpdated(const Note &note)
{
    finishHydration();  // a change waits for every cached note
    followReminders({note});
    // A change of it waits to be sent: kept here, and merged into this version when it is sent.
    if (m_bases.contains(note.id) && hasQueuedUpdate(note.id)) {
        seenOnServer(note);
        return;
    }
    const Note *held = findHeld(note.id);
    // A copy, because replaceHeld and prepend change the list that held points into, and
    // keepVersion needs the old text to compare.
    const std::optional<Note> before = held ? std::optional<Note>(*held) : std::nullopt;
    if (!replaceHeld(note.id, note)) {
        m_allNotes.prepend(note);
        keyInFront(note.id);
    }
    touch(note.id);
    persist([&] {
        NotesCache::writeNoteChanges({note}, {}, m_allNotes);
        // A note not held until now gets no version here.
        if (before)
            keepVersion(&*before, note, VersionSource::received);
    });
    notify();
}

void NotesController::onNoteDeleted(qint64 id)
{
    finishHydration();  // a change waits for every cached note
    m_allNotes.removeIf([id](const Note &n) { return n.id == id; });
    touch(id);
    persist([&] {
        NotesCache::writeNoteChanges({}, {id}, m_allNotes);
        // Caught inside the step, so that a history failure does not leave it after the cache
        // write.
        try {
            m_history.forgetNote(id, now());
        } catch (const StoreError &e) {
            qCWarning(lcNotes).noquote() << "[Notes] History of a deleted note not marked:" << e.message();
        }
    });
    notify();
}

void NotesController::onPresenceUpdate(const QStringList &users)
{
    m_activeUsers = users;
    notify();
}

void NotesController::onContentUpdate(qint64 noteId, const QString &content)
{
    finishHydration();  // a change waits for every cached note
    qCDebug(lcNotes).noquote() << "[Sync] Remote Content Update for " + QString::number(noteId);
    const auto note = noteById(noteId);
    // Equal text ends here, so a repeated update causes no signal.
    if (!note || note->content == content)
        return;
    replaceById(m_allNotes, noteId, note->copyWith({.content = content}));
    touch(noteId);
    // Sent after the list has the new text: a listener that hands the same text to sendLiveUpdate
    // is stopped by its comparison.
    emit contentUpdate(noteId, content);
    notify();
}

QCoro::Task<> NotesController::joinNoteSession(qint64 noteId)
{
    finishHydration();  // a change waits for every cached note
    // Drops the names of the note open before; the next presence update fills the list again.
    m_activeUsers.clear();
    if (m_sync)
        co_await m_sync->joinNote(noteId);
}

QCoro::Task<> NotesController::leaveNoteSession(qint64 noteId)
{
    if (m_sync)
        co_await m_sync->leaveNote(noteId);
}

// The held note is not changed here. With "ab" held, "abc" is sent, and sent again on a second
// call, until the list itself holds "abc".
void NotesController::sendLiveUpdate(qint64 noteId, const QString &content)
{
    finishHydration();  // a change waits for every cached note
    const auto note = noteById(noteId);
    if (!note || note->content == content || !m_sync)
        return;
    detached(m_sync->sendContentUpdate(noteId, content), QStringLiteral("[Sync] Content update"));
}

// m_hubWired stays true, so a later setupSync connects again without repeating the wiring.
void NotesController::stopSync()
{
    if (m_sync)
        m_sync->disconnect();
}

} // namespace tavrix
