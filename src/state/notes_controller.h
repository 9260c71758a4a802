#pragma once

#include "cache/note_history.h"
#include "cache/notes_cache.h"
#include "models/note.h"
#include "models/note_category.h"
#include "models/sync_op.h"
#include "state/note_search.h"
#include "state/sync_engine.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QTimer;

namespace tavrix {

class ApiService;
class NotificationService;
class SyncService;

// What one notification changed in the note lists: the ids of the notes whose record or per-device state
// (pin, favourite, colour, category, archive, trash) changed, that were added or that left; or the whole
// of them (everything), or the whole of the visible list alone (its query, category filter or search
// results changed; the other views are as they were).
struct NoteListChange
{
    bool everything = false;
    bool visibleEverything = false;
    QList<qint64> ids;  // possibly repeated
    bool isEmpty() const { return !everything && !visibleEverything && ids.isEmpty(); }
};

// The user's notes and everything the screens show about them: the list held on this device, the
// per-device sets (pins, favourites, archive, trash) and choices (colour, category), search, the queue of
// changes waiting for the server, the server's categories and the live session of the open note.
// Notifies (changed) once after every visible change.
// Membership in an id list by hashing. The set is built again only after the list changed: the lookup
// keeps a shared copy of the list, so any change to the list detaches it from that copy.
class IdLookup
{
public:
    bool contains(const IdSet &ids, qint64 id) const
    {
        if (!m_of.isSharedWith(ids) || m_of.size() != ids.size()) {
            m_of = ids;
            m_set = QSet<qint64>(ids.cbegin(), ids.cend());
        }
        return m_set.contains(id);
    }

private:
    mutable IdSet m_of;
    mutable QSet<qint64> m_set;
};

// This device's own organisation of the notes: the per-device sets and choices of the notes box.
struct DeviceNoteState
{
    IdSet pinned, favorites, archived, trashed;
    IdTextMap colors, categories;
    bool isEmpty() const
    {
        return pinned.isEmpty() && favorites.isEmpty() && archived.isEmpty() && trashed.isEmpty() && colors.isEmpty()
               && categories.isEmpty();
    }
};

class NotesController : public QObject, public SyncTarget
{
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed FINAL)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed FINAL)
    Q_PROPERTY(QString categoryFilter READ categoryFilterText NOTIFY changed FINAL)
    Q_PROPERTY(QStringList activeUsers READ activeUsers NOTIFY changed FINAL)
    // Editors' texts put back into their notes at this start (a crash or a kill ended the last run).
    Q_PROPERTY(int recoveredDrafts READ recoveredDrafts NOTIFY changed FINAL)

public:
    struct Timing
    {
        std::chrono::milliseconds searchDelay{350};
    };

    NotesController(ApiService *api, SyncService *sync, QObject *parent = nullptr);
    ~NotesController() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    // Clock of the back-off and the temporary ids (tests move time forward).
    void setClock(std::function<DateTime()> clock) { m_clock = std::move(clock); }
    // Monotonic clock of the back-off (never set back; tests move it on their own).
    void setMonotonicClock(std::function<std::chrono::milliseconds()> clock) { m_monotonic = std::move(clock); }
    // Where reminders go (the process-wide service unless set).
    void setNotificationService(NotificationService *service) { m_notifications = service; }

    // State.
    const QList<Note> &allNotes() const { return m_allNotes; }
    const QList<Note> &searchResults() const { return m_searchResults; }
    const IdSet &pinnedIds() const { return m_pinnedIds; }
    const IdSet &favoriteIds() const { return m_favoriteIds; }
    const IdSet &archivedIds() const { return m_archivedIds; }
    const IdSet &trashedIds() const { return m_trashedIds; }
    const IdTextMap &noteColors() const { return m_noteColors; }
    const IdTextMap &noteCategories() const { return m_noteCategories; }
    std::optional<QString> categoryFilter() const { return m_categoryFilter; }
    QString categoryFilterText() const { return m_categoryFilter.value_or(QString()); }
    int pendingCount() const override { return m_pendingCount; }
    int deviceCount() const { return m_deviceCount; }
    bool isLoading() const { return m_loadingCount > 0; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString query() const { return m_query; }
    QStringList activeUsers() const { return m_activeUsers; }
    const QList<NoteCategory> &categories() const { return m_categories; }

    // Views.
    QList<Note> notes() const;
    // Each note of notes() in its order, without copying them; `visit` must not change the controller.
    void forEachNote(const std::function<void(const Note &)> &visit) const;
    qsizetype noteCount() const;
    QList<Note> pinnedNotes() const;
    QList<Note> favoriteNotes() const;
    QList<Note> archivedNotes() const;
    QList<Note> trashedNotes() const;
    QHash<QString, int> getCategoryCounts() const;
    std::optional<QString> getNoteColor(qint64 id) const { return m_noteColors.value(id); }
    std::optional<QString> getNoteCategory(qint64 id) const { return m_noteCategories.value(id); }
    bool isPinned(qint64 id) const { return m_pinnedLookup.contains(m_pinnedIds, id); }
    bool isFavorite(qint64 id) const { return m_favoriteLookup.contains(m_favoriteIds, id); }
    // The note with this id, from the list or else the search results (a temporary id that reached the
    // server finds its server note).
    std::optional<Note> noteById(qint64 id) const;
    // A temporary id whose note reached the server answers the server's id; any other id itself.
    qint64 resolveId(qint64 id) const { return m_movedIds.value(id, id); }

    // For views that follow notesChanged note by note.
    // The list order of the held notes: a key per note id that grows along allNotes() and stays the same
    // while orderEpoch() does. An id that left the list keeps its key until the epoch changes. The epoch
    // changes when the list was replaced or reordered wholesale; 0 when the keys cannot be had (an id held
    // twice).
    quint64 orderEpoch() const;
    std::optional<qint64> orderKey(qint64 id) const;
    // The held note with this id (no redirection of moved ids), found by its key; null when not held.
    const Note *heldNote(qint64 id) const;
    // notes() lists the server's search results rather than the held notes.
    bool listsSearchResults() const { return !m_query.trimmed().isEmpty() && !m_searchResults.isEmpty(); }
    // The views' rules for one held note: notes() (when it lists the held notes), pinnedNotes(),
    // favoriteNotes(), archivedNotes(), trashedNotes().
    bool inNotes(const Note &note) const;
    bool inPinned(qint64 id) const;
    bool inFavorites(qint64 id) const;
    bool inArchived(qint64 id) const;
    bool inTrashed(qint64 id) const;

    // Loading.
    // The cached notes into memory: the first screen's notes at once, the rest read and decoded on a worker
    // thread and added in one step; done when the list is whole. Every change (and a look-up of a note not
    // held yet) first waits for the rest (finishHydration), so nothing is written over notes not yet read.
    QCoro::Task<> hydrateFromCache();
    bool isHydrating() const { return bool(m_hydration); }
    // Waits for the worker and takes the rest of the cached notes now (nothing when none is being read).
    void finishHydration();
    QCoro::Task<> refresh();
    // What a refresh does with the server's whole listing (asked for at local change sentAt): merged into
    // the held notes, and only what it changed written to the cache. Public for the benchmarks.
    void applyListing(const QList<Note> &list, quint64 sentAt);
    void setQuery(const QString &text);
    void setCategoryFilter(const std::optional<QString> &categoryId);

    // Changes.
    QCoro::Task<std::optional<Note>> addNote(Note note);
    QCoro::Task<std::optional<Note>> updateNote(Note note);
    QCoro::Task<bool> deleteNote(qint64 id);
    QCoro::Task<> moveToTrash(qint64 id);
    QCoro::Task<> restoreFromTrash(qint64 id);
    QCoro::Task<bool> permanentlyDelete(qint64 id);
    void togglePin(qint64 id);
    void toggleFavorite(qint64 id);
    QCoro::Task<> toggleArchive(qint64 id);
    QCoro::Task<> setNoteColor(qint64 id, std::optional<QString> key);
    QCoro::Task<> setNoteCategory(qint64 id, std::optional<QString> categoryId);

    // Leaving (quitting, signing out): the open editors keep what they hold before anything goes.
    Q_INVOKABLE void keepOpenEditors();
    // A change to a note, or a new note (id 0, or one no longer here), kept in memory, the cache and the
    // queue without sending it: the flush sends it. None when the store refused (lastError says so).
    std::optional<Note> keepLocally(const Note &note);
    // The editor drafts the last run left (DraftJournal) go into their notes through keepLocally.
    int recoverDrafts();
    int recoveredDrafts() const { return m_recoveredDrafts; }
    Q_INVOKABLE void acknowledgeRecoveredDrafts();

    // The queue.
    QCoro::Task<> syncNow();
    QCoro::Task<> retrySyncOp(SyncOp op);
    void removeSyncOp(const SyncOp &op);
    void clearSyncQueue();
    // Drops the given operations (as they were read), and only them: one queued since stays, and so does one
    // whose change was edited in place since (a flush's attempt count and error do not count as a change).
    void removeSyncOps(const QList<SyncOp> &ops);
    QList<SyncOp> getPendingSyncOps() const;
    // Delay before an operation with this many failed attempts is tried again.
    static std::chrono::seconds backoffDelay(int attempts);

    // Categories and the assistant's sorting.
    QCoro::Task<> loadCategories();
    QCoro::Task<> addCategory(QString name, QString icon);
    QCoro::Task<> deleteCategory(QString id);
    QCoro::Task<> autoCategorizeAll();

    // Live hub.
    void setupSync(const QString &token);
    QCoro::Task<> joinNoteSession(qint64 noteId);
    QCoro::Task<> leaveNoteSession(qint64 noteId);
    void sendLiveUpdate(qint64 noteId, const QString &content);
    void stopSync();
    QCoro::Task<> clear();
    // The per-device state as the notes box holds it (also before the cache was read into memory).
    static DeviceNoteState storedDeviceState();
    // Puts back a state kept for this user: ids and choices join those held (a choice held wins), in memory
    // and in the notes box. False, with lastError set, when the store refused it.
    bool restoreDeviceState(const DeviceNoteState &kept);

    // SyncTarget: a refresh that nobody waits for.
    void requestRefresh() override;

signals:
    void changed();
    // The cached notes are all held (after hydrateFromCache began reading them apart).
    void hydrated();
    // Sent just before changed() when the note lists changed, with what changed.
    void notesChanged(const tavrix::NoteListChange &change);
    // Live content of another device for a note held here.
    void contentUpdate(qint64 noteId, const QString &content);
    // A note created offline reached the server: its temporary id became the server's id. Also: a note
    // deleted for good elsewhere whose change here was kept as a new note.
    void noteIdMoved(qint64 from, qint64 to);
    // Open editors: keep what you hold now (keepLocally), the program is leaving or signing out.
    void keepRequested();
    // A message for the user about what happened to their notes (shown for a few seconds).
    void notice(const QString &text);
    // The live hub shook hands (at the start or again after it was lost): the server is reachable.
    void hubConnected();

private:
    QCoro::Task<> _flushQueue(bool force = false, std::optional<SyncOp> only = std::nullopt);
    // The queue flush (notes_controller_flush.cpp): the queue in order, one operation kind a function; what
    // an answer leaves to do runs while the next request is out (FlushSettling).
    QCoro::Task<> flushOnce(bool force, std::optional<SyncOp> only);
    struct FlushSettling;
    QCoro::Task<> flushDelete(FlushSettling &settling, const SyncOp &op);
    QCoro::Task<> flushUpdate(FlushSettling &settling, qint64 row, const SyncOp &op);
    QCoro::Task<> flushCreate(FlushSettling &settling, const SyncOp &op);
    // An accepted update leaves the queue with the updates of its note queued before it (row).
    void settleUpdate(qint64 localId, qint64 row);
    // A failed send of the operation queued in that row: an attempt counted, or the note kept as a new
    // one. True when the flush goes on with the next operation.
    QCoro::Task<bool> flushFailed(qint64 row, const SyncOp &op, const std::exception_ptr &error);
    // A forced flush (of one operation, or all) whose failure goes to lastError.
    QCoro::Task<> flushReporting(std::optional<SyncOp> only);
    // notesChanged with what changed since the last notification (when anything did), then changed.
    void notify();
    // What the next notification tells the note lists.
    void touch(qint64 id);
    // The same without counting a local change (a listing's notes).
    void announce(qint64 id);
    void touchAll();
    void touchVisible();
    // The order keys after a change of the list: a note put in front, or a list replaced wholesale.
    void keyInFront(qint64 id);
    void reorder() { m_orderStale = true; }
    // The notes from this place on were appended: keys after the last one for them, the others' kept.
    void keyAppended(qsizetype from);
    // Keys are this far apart when made, so that notes arriving between two find room.
    static constexpr qint64 kKeyGap = qint64(1) << 16;
    // A listing merged into m_allNotes (before: the list held): equal notes keep their held record, the
    // notes it changed, added or took away are announced, and new ones get keys at their place. False when
    // the keys cannot follow (the list was not keyed, a note moved, too many changed): nothing announced.
    bool followListing(const QList<Note> &before, bool keyed);
    static constexpr qsizetype kMaxListed = 2000;
    // notes()'s search rule for one note (the substring rule of NoteSearch::matching).
    bool matchesQuery(const Note &note) const;
    QCoro::Task<std::optional<Note>> sendCreate(const SyncOp &op, Note note);
    // A queued create the server answered with `created`: the queue, the held note, its cache row and this
    // device's state move to the server's note.
    void settleCreate(const SyncOp &op, const Note &sent, const Note &created);
    // Runs the store writes of one change in one transaction. False, with lastError set, when the store
    // refused them: nothing of them is stored, and `undo` has run before the error was told.
    bool persist(const std::function<void()> &writes, const std::function<void()> &undo = {});
    // The server's listing with what it cannot know: queued creates, older notes past its limit, and notes
    // changed here after it was asked for (at local change sentAt).
    QList<Note> mergeListing(const QList<Note> &serverList, quint64 sentAt) const;
    void keepNewerThan(QList<Note> &merged, quint64 sentAt) const;
    // Applies a per-device change (apply), and the edited copy of the note when one is held, in memory and
    // in one store transaction (write stores the per-device part). Answers the copy to send; none when no
    // note is held or the store refused (then memory is as before and lastError says so).
    std::optional<Note> applyLocalChange(qint64 id, const std::function<void()> &apply,
                                         const std::function<void()> &write,
                                         const std::function<Note(const Note &)> &edit);
    // applyLocalChange, then the copy sent (or queued). Build the task before awaiting it: g++ 12 destroys
    // the function temporaries of a co_await expression twice.
    QCoro::Task<> changeAndSend(qint64 id, std::function<void()> apply, std::function<void()> write,
                                std::function<Note(const Note &)> edit);
    void _syncReminderForNote(const Note &note);
    // Reminders set on other devices, for notes received from the server.
    void followReminders(const QList<Note> &notes);
    // The same for every held note with a reminder (or one scheduled here), some hundreds a turn of the
    // event loop; each as held when its turn comes.
    void followHeldReminders();
    QList<qint64> m_remindersLeft;
    QTimer *m_reminderSteps = nullptr;
    static constexpr qsizetype kRemindersPerTurn = 400;
    // A change kept (stored and queued) for a later send: listed, its reminder set, the count updated.
    void keepQueued(const Note &note, bool inFront);
    // A change stored and queued for a note here (or for its queued create), or a new note stored with a
    // temporary id and its queued create.
    std::optional<Note> keepUpdateQueued(Note note);
    std::optional<Note> keepCreateQueued(const Note &note);
    // A new note under an unused temporary id, and the create that queues it.
    std::pair<Note, SyncOp> temporaryCreate(const Note &note) const;
    // Lists, stores and queues a new note under its temporary id (uncertain: a send of it may have arrived,
    // the flush looks for it first). None when the store refused (nothing of it is kept).
    std::optional<Note> queueCreate(const Note &local, const SyncOp &op, bool uncertain);
    void hydrateNotes();
    // This device's pins, favourites, archive, trash, colours, categories and the queue's count, from the store.
    void readDeviceState();
    // Hydration (notes_controller_hydrate.cpp): the worker reading the rest of the cache, shared with it.
    struct Hydration;
    std::shared_ptr<Hydration> m_hydration;
    // The notes shown at once; the rest come from the worker.
    static constexpr qsizetype kFirstNotes = 300;
    void stopHydration();

    // Bases (notes_controller_bases.cpp): the server's version each change not yet taken by the server was
    // made on, and the newest server version seen since; a send merges the change into the latter.
    void loadBases();
    void noteBase(qint64 id, const Note &before);
    bool hasQueuedUpdate(qint64 id) const;
    void dropBaseIfSettled(qint64 id);
    void seenOnServer(const Note &server);
    // The server took this local version (sent merged) and answered: the next change merges against both.
    void sentToServer(const Note &local, const Note &answer);
    // The note to send for this local version: the fields it changed and its texts merged (three ways)
    // into the server's newest known version; where both changed the same place the server's text is sent
    // and the local one is kept as a conflict copy (a new note, queued, with a notice).
    Note rebased(const Note &local);
    void keepConflictCopy(const Note &local, const QString &title, const QString &content);
    void clearBases();

    // History (notes_controller_history.cpp): a version of every text saved here or received.
    void keepVersion(const Note *before, const Note &after, VersionSource source);
    void thinHistory();
    // The server answered that this note is gone (deleted for good elsewhere): the change here (latest)
    // becomes a new note through addNote, which takes the gone note's place, per-device state and id
    // redirection, with a notice; a change that trashed it is let go. False when the new note could not
    // be kept (lastError says why).
    QCoro::Task<bool> keepAsNewNote(qint64 goneId, Note latest);
    QList<Note> notesWhere(const std::function<bool(qint64)> &keep) const;
    bool isInBackoff(const SyncOp &op) const;
    // The held note with this id, found by its order key (a scan when ids repeat); null when not held.
    const Note *findHeld(qint64 id) const;
    // Replaces the held note with this id; false when none is held.
    bool replaceHeld(qint64 id, const Note &note);
    void replaceById(QList<Note> &list, qint64 id, const Note &note) const;
    void setError(const QString &text);
    // After a category was created: the one of that (case-folded) name that every device uses.
    QCoro::Task<> settleCreatedCategory(NoteCategory created, QString folded);
    void onNoteUpdated(const Note &note);
    void onNoteDeleted(qint64 id);
    void onPresenceUpdate(const QStringList &users);
    void onContentUpdate(qint64 noteId, const QString &content);
    // Moves this device's state of a temporary id to the server's id; writes only the sets and maps it changed.
    void moveDeviceStateToServerId(qint64 temporaryId, qint64 serverId);
    // Whether this device keeps a pin, favourite, archive or trash membership, colour or category for the id.
    bool hasDeviceState(qint64 id) const;
    // A held note's id changed in place (its create reached the server): its order key goes with it.
    void keyMoved(qint64 from, qint64 to);
    QList<Note> withQueuedCreates(QList<Note> serverList) const;
    DateTime now() const { return m_clock(); }

    // The local search's lower-cased copies, prepared in steps once the list has arrived, so the first
    // keystroke finds them ready.
    mutable NoteSearch m_search;
    QTimer *m_searchPrep = nullptr;
    void prepareSearch();
    // Whether the local search keeps its lowered texts in the store's index (NoteSearch::setIndexed).
    static bool searchIndexed();

    QPointer<ApiService> m_api;
    QPointer<SyncService> m_sync;
    QList<Note> m_allNotes;
    // The cache's notes are m_allNotes (read from it, or written whole or changed since): a listing then
    // writes only what it changed. False after a failed read or write, until the whole list is written.
    bool m_cacheInStep = false;
    bool m_remindersFollowed = false;  // a listing's reminders were followed for every held note
    QList<Note> m_searchResults;
    IdSet m_pinnedIds, m_favoriteIds, m_archivedIds, m_trashedIds;
    IdLookup m_pinnedLookup, m_favoriteLookup, m_archivedLookup, m_trashedLookup;
    bool isArchivedId(qint64 id) const { return m_archivedLookup.contains(m_archivedIds, id); }
    bool isTrashedId(qint64 id) const { return m_trashedLookup.contains(m_trashedIds, id); }
    IdTextMap m_noteColors, m_noteCategories;
    std::optional<QString> m_categoryFilter;
    int m_pendingCount = 0;
    int m_deviceCount = 0;
    int m_loadingCount = 0;
    std::optional<QString> m_lastError;
    QString m_query;
    QTimer *m_searchTimer;
    QStringList m_activeUsers;
    QList<NoteCategory> m_categories;
    Timing m_timing;
    NotificationService *m_notifications = nullptr;
    std::function<DateTime()> m_clock;
    std::function<std::chrono::milliseconds()> m_monotonic;
    // Failed attempts seen in this run, by operation (enqueuedAt, localId, type): the attempt's time as
    // stored, and the monotonic time its back-off runs from.
    struct AttemptSeen
    {
        DateTime stamp;
        std::chrono::milliseconds since;
    };
    mutable std::map<std::tuple<qint64, qint64, int>, AttemptSeen> m_attemptsSeen;
    quint64 m_refreshSeq = 0;         // refreshes started
    quint64 m_appliedRefreshSeq = 0;  // newest refresh whose list was applied
    // Local changes, counted, with the count at each note's last one: a listing asked for before a change
    // does not undo it. Entries older than the last applied listing are dropped.
    quint64 m_localGen = 0;
    QHash<qint64, quint64> m_localChanges;
    bool m_hubWired = false;
    int m_recoveredDrafts = 0;
    NoteHistory m_history;
    QTimer *m_historyThinning = nullptr;
    QHash<qint64, Note> m_bases;
    QHash<qint64, Note> m_serverLatest;
    QSet<QByteArray> m_conflictCopies;
    bool m_conflictQueued = false;  // a flush queued a conflict copy: it is sent by another flush at once
    bool m_flushing = false;
    QList<std::coroutine_handle<>> m_flushWaiters;  // flushes waiting for their turn, in order
    struct FlushTurn;
    QHash<qint64, qint64> m_movedIds;  // temporary id -> server id, for editors and callers holding the old one
    QSet<qint64> m_sendingCreates;     // temporary ids of creates on their first send
    QSet<qint64> m_keepingIds;         // gone notes being kept as new notes (keepAsNewNote)
    QList<std::coroutine_handle<>> m_keepWaiters;
    struct KeepDone;
    NoteListChange m_pendingChange;
    mutable QHash<qint64, qint64> m_orderKeys;  // see orderKey
    mutable qint64 m_frontKey = 0;              // the smallest key given
    mutable quint64 m_orderEpoch = 0;
    mutable bool m_orderStale = true;
    mutable bool m_orderUsable = false;
};

} // namespace tavrix
