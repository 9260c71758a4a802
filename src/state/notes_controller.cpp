#include "state/notes_controller.h"

#include "cache/draft_journal.h"
#include "cache/store.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "models/json_read.h"
#include "models/record_error.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/attempt.h"
#include "services/notification_service.h"
#include "services/sync_service.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroSignal>

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <set>

Q_LOGGING_CATEGORY(lcNotes, "tavrix.notes")

namespace tavrix {

namespace {

// A failure caught in a coroutine, kept until the handler (which may await) runs outside the catch.
struct Failure
{
    QString text;
    bool network = false;  // the change waits for the next flush; not an attempt
};

Failure failureOf(const std::exception_ptr &error)
{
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
    if (!set.removeOne(id))
        set.append(id);
}

SyncOp opFromNote(SyncOpType type, const Note &note)
{
    SyncOp op;
    op.type = type;
    op.localId = note.id;
    op.title = note.title;
    op.content = note.content;
    op.color = note.color;
    op.categoryId = note.categoryId;
    op.isArchived = note.isArchived;
    op.isTrashed = note.isTrashed;
    op.trashedAt = note.trashedAt;
    op.dueDate = note.dueDate;
    op.isReminderSet = note.isReminderSet;
    return op;
}

// Below, with the queue flush.
QString createKey(const SyncOp &op, const std::optional<QString> &deviceId);

// Sent, but no answer came in time: the server may have carried it out.
bool timedOutAfterConnecting(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.kind() == ApiFailureKind::sendTimeout || e.kind() == ApiFailureKind::receiveTimeout;
    } catch (...) {
        return false;
    }
}

// The server has no note of that id (deleted for good, on another device).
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

// The note a queued operation sends.
Note noteFromOp(const SyncOp &op)
{
    Note note;
    note.id = op.targetId();
    note.title = op.title.value_or(QString());
    note.content = op.content.value_or(QString());
    note.createdAt = op.createdAt.value_or(DateTime::nowLocal());
    note.color = op.color;
    note.categoryId = op.categoryId;
    note.isArchived = op.isArchived;
    note.isTrashed = op.isTrashed;
    note.trashedAt = op.trashedAt;
    note.dueDate = op.dueDate;
    note.isReminderSet = op.isReminderSet;
    return note;
}

// Starts a task nobody waits for; its failure is logged, never thrown.
QCoro::Task<> detached(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        qCDebug(lcNotes).noquote() << what << "failed:" << failureOf(std::current_exception()).text;
    }
}

} // namespace

NotesController::NotesController(ApiService *api, SyncService *sync, QObject *parent)
    : QObject(parent), m_api(api), m_sync(sync), m_searchTimer(new QTimer(this)),
      m_clock([] { return DateTime::nowUtc(); }),
      m_monotonic([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
      })
{
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { requestRefresh(); });
    // The history is thinned a while after start, then daily, never in the way of the first screens.
    m_historyThinning = new QTimer(this);
    m_historyThinning->setInterval(std::chrono::minutes(10));
    connect(m_historyThinning, &QTimer::timeout, this, [this] {
        thinHistory();
        m_historyThinning->setInterval(std::chrono::hours(24));
    });
    m_historyThinning->start();
    m_searchPrep = new QTimer(this);
    m_searchPrep->setSingleShot(true);
    connect(m_searchPrep, &QTimer::timeout, this, [this] {
        m_search.setTurkic(NoteSearch::foldsTurkic(S::of().languageCode()));
        if (!m_search.follow(m_allNotes, 1000))  // a few milliseconds per turn of the event loop
            m_searchPrep->start(0);
    });
}

void NotesController::prepareSearch()
{
    // After the first frames: the copies are for a search typed later.
    if (!m_searchPrep->isActive())
        m_searchPrep->start(300);
}

NotesController::~NotesController() { stopHydration(); }

void NotesController::setError(const QString &text)
{
    m_lastError = text;
    notify();
}

void NotesController::notify()
{
    if (!m_pendingChange.isEmpty()) {
        // Taken first: a follower may change the notes again while it is told.
        const NoteListChange change = std::exchange(m_pendingChange, {});
        emit notesChanged(change);
    }
    emit changed();
}

void NotesController::touch(qint64 id)
{
    m_localChanges.insert(id, ++m_localGen);
    if (m_pendingChange.everything)
        return;
    if (m_pendingChange.ids.isEmpty() || m_pendingChange.ids.constLast() != id)
        m_pendingChange.ids.append(id);
}

void NotesController::touchAll()
{
    m_pendingChange = {.everything = true};
}

void NotesController::touchVisible()
{
    m_pendingChange.visibleEverything = true;
}

void NotesController::keyInFront(qint64 id)
{
    // A key given before belongs to an earlier place of this id: the keys start again.
    if (m_orderStale || m_orderKeys.contains(id)) {
        m_orderStale = true;
        return;
    }
    m_orderKeys.insert(id, --m_frontKey);
}

quint64 NotesController::orderEpoch() const
{
    if (m_orderStale) {
        m_orderStale = false;
        ++m_orderEpoch;
        m_orderKeys.clear();
        m_orderKeys.reserve(m_allNotes.size());
        m_frontKey = 0;
        for (qsizetype i = 0; i < m_allNotes.size(); ++i)
            m_orderKeys.insert(m_allNotes.at(i).id, i);
        // An id held twice has no one place.
        m_orderUsable = m_orderKeys.size() == m_allNotes.size();
    }
    return m_orderUsable ? m_orderEpoch : 0;
}

std::optional<qint64> NotesController::orderKey(qint64 id) const
{
    if (orderEpoch() == 0)
        return std::nullopt;
    const auto it = m_orderKeys.constFind(id);
    return it == m_orderKeys.cend() ? std::nullopt : std::optional<qint64>(*it);
}

const Note *NotesController::heldNote(qint64 id) const
{
    const std::optional<qint64> key = orderKey(id);
    if (!key)
        return nullptr;
    // The keys grow along the list: a binary search. An id that left finds another note or none.
    qsizetype lo = 0, hi = m_allNotes.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (m_orderKeys.value(m_allNotes.at(mid).id) < *key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_allNotes.size() && m_allNotes.at(lo).id == id ? &m_allNotes.at(lo) : nullptr;
}

std::optional<Note> NotesController::noteById(qint64 id) const
{
    id = resolveId(id);
    for (const QList<Note> *list : {&m_allNotes, &m_searchResults})
        for (const Note &n : *list)
            if (n.id == id)
                return n;
    if (m_hydration) {
        // A note not read yet (the editor opening it from a reminder, say) is not a note that is not there.
        const_cast<NotesController *>(this)->finishHydration();
        return noteById(id);
    }
    return std::nullopt;
}

bool NotesController::persist(const std::function<void()> &writes, const std::function<void()> &undo)
{
    try {
        SyncQueue::ensureInitialized();
        Store::instance().queueTransaction(writes);
        return true;
    } catch (const StoreError &e) {
        if (undo)
            undo();
        qCWarning(lcNotes).noquote() << "[Notes] Change not stored:" << e.message();
        setError(S::of().changeNotSavedOnDevice() + QStringLiteral(": ") + e.message());
        return false;
    }
}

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

const Note *NotesController::findHeld(qint64 id) const
{
    if (orderEpoch() != 0)
        return heldNote(id);
    for (const Note &n : m_allNotes)
        if (n.id == id)
            return &n;
    return nullptr;
}

bool NotesController::replaceHeld(qint64 id, const Note &note)
{
    if (orderEpoch() == 0) {
        const bool found = containsId(m_allNotes, id);
        replaceById(m_allNotes, id, note);
        return found;
    }
    const Note *held = heldNote(id);
    if (!held)
        return false;
    m_allNotes[held - m_allNotes.constData()] = note;
    return true;
}

void NotesController::replaceById(QList<Note> &list, qint64 id, const Note &note) const
{
    for (Note &n : list)
        if (n.id == id)
            n = note;
}

// ---- Views ----

QList<Note> NotesController::notes() const
{
    QList<Note> out;
    out.reserve(m_query.trimmed().isEmpty() ? m_allNotes.size() : 0);
    forEachNote([&](const Note &n) { out.append(n); });
    return out;
}

qsizetype NotesController::noteCount() const
{
    qsizetype count = 0;
    forEachNote([&](const Note &) { ++count; });
    return count;
}

void NotesController::forEachNote(const std::function<void(const Note &)> &visit) const
{
    const auto take = [&](const Note &n) {
        if (!isTrashedId(n.id) && !isArchivedId(n.id) && (!m_categoryFilter || n.categoryId == m_categoryFilter))
            visit(n);
    };
    if (m_query.trimmed().isEmpty()) {
        for (const Note &n : m_allNotes)
            take(n);
    } else if (!m_searchResults.isEmpty()) {
        for (const Note &n : m_searchResults)
            take(n);
    } else {
        m_search.setTurkic(NoteSearch::foldsTurkic(S::of().languageCode()));
        m_search.follow(m_allNotes);
        const QList<qsizetype> found = m_search.matchingPositions(m_allNotes, NoteSearch::fold(m_query, m_search.turkic()));
        for (qsizetype at : found)
            take(m_allNotes.at(at));
    }
}

QList<Note> NotesController::notesWhere(const std::function<bool(qint64)> &keep) const
{
    QList<Note> out;
    for (const Note &n : m_allNotes)
        if (keep(n.id))
            out.append(n);
    return out;
}

QList<Note> NotesController::pinnedNotes() const
{
    return notesWhere([this](qint64 id) { return inPinned(id); });
}

QList<Note> NotesController::favoriteNotes() const
{
    return notesWhere([this](qint64 id) { return inFavorites(id); });
}

QList<Note> NotesController::archivedNotes() const
{
    return notesWhere([this](qint64 id) { return inArchived(id); });
}

QList<Note> NotesController::trashedNotes() const
{
    return notesWhere([this](qint64 id) { return inTrashed(id); });
}

bool NotesController::inNotes(const Note &note) const
{
    if (isTrashedId(note.id) || isArchivedId(note.id))
        return false;
    if (m_categoryFilter && note.categoryId != m_categoryFilter)
        return false;
    return m_query.trimmed().isEmpty() || matchesQuery(note);
}

bool NotesController::matchesQuery(const Note &note) const
{
    const bool turkic = NoteSearch::foldsTurkic(S::of().languageCode());
    const QString lower = NoteSearch::fold(m_query, turkic);
    return NoteSearch::fold(note.title, turkic).contains(lower) || NoteSearch::fold(note.content, turkic).contains(lower);
}

bool NotesController::inPinned(qint64 id) const
{
    return isPinned(id) && !isArchivedId(id) && !isTrashedId(id);
}

bool NotesController::inFavorites(qint64 id) const
{
    return isFavorite(id) && !isArchivedId(id) && !isTrashedId(id);
}

bool NotesController::inArchived(qint64 id) const
{
    return isArchivedId(id) && !isTrashedId(id);
}

bool NotesController::inTrashed(qint64 id) const { return isTrashedId(id); }

QHash<QString, int> NotesController::getCategoryCounts() const
{
    QHash<QString, int> counts;
    for (const Note &n : m_allNotes)
        ++counts[n.categoryId.value_or(QStringLiteral("uncategorized"))];
    return counts;
}

// ---- Loading ----

QCoro::Task<> NotesController::hydrateFromCache()
{
    hydrateNotes();
    // The rest of the cached notes come from a worker thread; the list is whole when this ends.
    if (m_hydration)
        co_await qCoro(this, &NotesController::hydrated);
    // What an editor held when the program last ended without saving it goes into its note now.
    recoverDrafts();
}

void NotesController::requestRefresh()
{
    detached(refresh(), QStringLiteral("[Notes] Refresh"));
}

QList<Note> NotesController::withQueuedCreates(QList<Note> serverList) const
{
    // A note created offline stays listed (and cached) until its create has reached the server.
    QList<Note> pending;
    QSet<qint64> queuedCreates;
    for (const SyncOp &op : SyncQueue::readAll())
        if (op.type == SyncOpType::create)
            queuedCreates.insert(op.localId);
    if (queuedCreates.isEmpty())
        return serverList;
    QSet<qint64> listed;
    for (const Note &n : serverList)
        listed.insert(n.id);
    for (const Note &n : m_allNotes)
        if (queuedCreates.contains(n.id) && !listed.contains(n.id))
            pending.append(n);
    return pending + serverList;
}

QList<Note> NotesController::mergeListing(const QList<Note> &serverList, quint64 sentAt) const
{
    QList<Note> merged = withQueuedCreates(serverList);
    // A listing cut at its limit leaves older notes out: the held notes older than its oldest one stay.
    // A shorter listing is the whole list (notes deleted elsewhere go).
    if (serverList.size() >= ApiService::kNotesListLimit) {
        QSet<qint64> listed;
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (const Note &n : serverList) {
            listed.insert(n.id);
            oldest = std::min(oldest, n.id);
        }
        for (const Note &n : m_allNotes)
            if (n.id > 0 && n.id < oldest && !listed.contains(n.id))
                merged.append(n);
    }
    keepNewerThan(merged, sentAt);
    return merged;
}

// Notes changed here after the listing was asked for are newer than it: a held one keeps its held version
// (in front when the listing lacks it, as a note created meanwhile), one no longer held stays gone.
void NotesController::keepNewerThan(QList<Note> &merged, quint64 sentAt) const
{
    QSet<qint64> newer;
    for (auto it = m_localChanges.cbegin(); it != m_localChanges.cend(); ++it)
        if (it.value() > sentAt)
            newer.insert(it.key());
    if (newer.isEmpty())
        return;
    QHash<qint64, qsizetype> held;
    for (qsizetype i = 0; i < m_allNotes.size(); ++i)
        if (newer.contains(m_allNotes[i].id))
            held.insert(m_allNotes[i].id, i);
    QSet<qint64> placed;
    for (qsizetype i = merged.size() - 1; i >= 0; --i) {
        const qint64 id = merged[i].id;
        if (!newer.contains(id))
            continue;
        if (const auto h = held.constFind(id); h != held.cend()) {
            merged[i] = m_allNotes[*h];
            placed.insert(id);
        } else {
            merged.removeAt(i);
        }
    }
    QList<Note> front;
    for (const Note &n : m_allNotes)
        if (newer.contains(n.id) && !placed.contains(n.id)) {
            front.append(n);
            placed.insert(n.id);
        }
    if (!front.isEmpty())
        merged = front + merged;
}

void NotesController::applyListing(const QList<Note> &list, quint64 sentAt)
{
    finishHydration();  // merged into every cached note
    // A note whose change still waits keeps the version held here.
    QHash<qint64, Note> waiting;
    for (auto it = m_bases.cbegin(); it != m_bases.cend(); ++it)
        if (const Note *held = findHeld(it.key()); held && hasQueuedUpdate(it.key()))
            waiting.insert(it.key(), *held);
    // Notes held here whose text the server changed keep a version of each text.
    QList<std::pair<Note, Note>> changedTexts;
    for (const Note &n : list) {
        seenOnServer(n);
        if (const Note *held = findHeld(n.id);
            held && !waiting.contains(n.id) && (held->title != n.title || held->content != n.content))
            changedTexts.append({*held, n});
    }
    // What the store holds, so that only what the listing changed is written.
    const QList<Note> stored = m_allNotes;
    m_allNotes = mergeListing(list, sentAt);
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
        replaceById(m_allNotes, it.key(), it.value());
    for (const qint64 id : m_bases.keys())
        dropBaseIfSettled(id);
    m_localChanges.removeIf([sentAt](QHash<qint64, quint64>::iterator it) { return it.value() <= sentAt; });
    reorder();
    touchAll();
    const bool whole = !m_cacheInStep;
    const bool written = persist(
        [&] {
            if (whole)
                NotesCache::writeNotes(m_allNotes);
            else
                NotesCache::writeListing(stored, m_allNotes);
            for (const auto &[before, after] : std::as_const(changedTexts))
                keepVersion(&before, after, VersionSource::received);
        },
        [this] { m_cacheInStep = false; });
    if (written)
        m_cacheInStep = true;
    prepareSearch();
    // Reminders of the notes received: every held note at the first listing of this run, then the listed
    // ones (the others are the versions held before, followed already).
    followReminders(std::exchange(m_remindersFollowed, true) ? list : m_allNotes);
}

QCoro::Task<> NotesController::refresh()
{
    // The rest of the cached notes first, without holding up the interface thread meanwhile.
    if (m_hydration)
        co_await qCoro(this, &NotesController::hydrated);
    // Nothing goes to the server without a sign-in (the flush would count a refusal as a failed attempt).
    if (!m_api || m_api->token().isEmpty())
        co_return;
    // Live editing comes back with a refresh when the hub connection ended (its waits ran out).
    if (m_sync)
        m_sync->resume();
    const quint64 seq = ++m_refreshSeq;
    ++m_loadingCount;
    m_lastError.reset();
    notify();

    std::exception_ptr error;
    try {
        // Changes waiting to be sent go onto what the server holds now: it is looked at first.
        if (!m_bases.isEmpty() && SyncQueue::contains([](const SyncOp &op) { return op.type == SyncOpType::update; })) {
            try {
                for (const Note &n : co_await m_api->getNotes())
                    seenOnServer(n);
            } catch (...) {
                // The flush finds out what the server says.
            }
        }
        m_conflictQueued = false;
        co_await _flushQueue();
        if (std::exchange(m_conflictQueued, false))
            co_await _flushQueue();  // the conflict copies it kept

        m_pendingCount = SyncQueue::count();
        if (!m_api || m_api->token().isEmpty()) {  // the server refused the sign-in during the flush
            --m_loadingCount;
            notify();
            co_return;
        }
        try {
            const QCborArray devices = co_await m_api->getDevices();
            m_deviceCount = int(devices.size());
        } catch (...) {
            // The device count alone may fail silently.
        }
        const QString trimmed = m_query.trimmed();
        if (!trimmed.isEmpty()) {
            const QList<Note> results = co_await m_api->getNotes(m_query);
            if (seq > m_appliedRefreshSeq && m_query.trimmed() == trimmed) {
                m_appliedRefreshSeq = seq;
                m_searchResults = results;
                touchVisible();
            }
        } else {
            const quint64 sentAt = m_localGen;
            const QList<Note> list = co_await m_api->getNotes();
            // An older refresh that ends after a newer one must not put back its older list.
            if (seq > m_appliedRefreshSeq) {
                m_appliedRefreshSeq = seq;
                applyListing(list, sentAt);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        m_lastError = failureOf(error).text;
    --m_loadingCount;
    notify();
}

void NotesController::setQuery(const QString &text)
{
    m_query = text;
    m_searchResults.clear();
    touchVisible();
    notify();
    m_searchTimer->start(int(m_timing.searchDelay.count()));
}

void NotesController::setCategoryFilter(const std::optional<QString> &categoryId)
{
    m_categoryFilter = categoryId;
    touchVisible();
    notify();
}

// ---- Changes ----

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

QCoro::Task<std::optional<Note>> NotesController::addNote(Note note)
{
    finishHydration();  // a change waits for every cached note
    m_lastError.reset();
    notify();
    // The create as it is queued should this send fail: its key goes with the first send too, so a send
    // again after a lost answer finds the note the first one made.
    qint64 tempId = -now().millisecondsSinceEpoch();
    while (containsId(m_allNotes, tempId) || m_movedIds.contains(tempId) || m_sendingCreates.contains(tempId))
        --tempId;  // two notes created in the same millisecond keep distinct ids
    const Note local = note.copyWith({.id = tempId});
    SyncOp op = opFromNote(SyncOpType::create, local);
    op.createdAt = note.createdAt;
    m_sendingCreates.insert(tempId);
    const Attempt<std::optional<Note>> sent = co_await attempt(m_api->addNote(note, createKey(op, m_api->deviceId())));
    m_sendingCreates.remove(tempId);
    if (!sent) {
        const Failure f = failureOf(sent.failure);
        if (!f.network) {
            setError(f.text);
            co_return std::nullopt;
        }
        // It may have been made although no answer came: the flush looks for it before sending again. (A
        // connection that failed is not looked for: offline it is refused, and a server that took the
        // request knows the key.)
        const bool uncertain = timedOutAfterConnecting(sent.failure);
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
            co_return std::nullopt;
        keepQueued(local, true);
        co_return local;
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
    qint64 tempId = -now().millisecondsSinceEpoch();
    while (containsId(m_allNotes, tempId) || m_movedIds.contains(tempId) || m_sendingCreates.contains(tempId))
        --tempId;
    const Note local = note.copyWith({.id = tempId});
    SyncOp op = opFromNote(SyncOpType::create, local);
    op.createdAt = note.createdAt;
    m_allNotes.prepend(local);
    if (!persist(
            [&] {
                SyncQueue::enqueue(op);
                NotesCache::writeNoteChanges({local}, {}, m_allNotes);
                keepVersion(nullptr, local, VersionSource::localSave);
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

// ---- The queue ----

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

// The same key on every send of one create (its temporary id and queueing time, on this device).
QString createKey(const SyncOp &op, const std::optional<QString> &deviceId)
{
    const QByteArray parts = deviceId.value_or(QString()).toUtf8() + '\n' + QByteArray::number(op.localId) + '\n'
                             + QByteArray::number(op.enqueuedAt.microsecondsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(parts, QCryptographicHash::Sha256).toHex());
}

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

    // What a sent operation leaves to do (an accepted update leaves the queue; a created note takes the
    // temporary one's place) runs while the next request is on its way: from the event loop, once it has
    // started that request (Qt starts a request there). It always runs before the flush ends, and never
    // before the server's answer. An operation of the note it concerns waits for it.
    struct Settling
    {
        std::function<void()> work;
        std::exception_ptr failure;
    };
    const auto settling = std::make_shared<Settling>();
    std::optional<qint64> settleNote, settleServerNote;
    // Runs it now when it has not run yet; a failure of it, here or in the event loop, is thrown.
    const auto settlePrevious = [&] {
        settleNote.reset();
        settleServerNote.reset();
        if (const auto work = std::exchange(settling->work, {}))
            work();
        if (const auto failure = std::exchange(settling->failure, nullptr))
            std::rethrow_exception(failure);
    };
    const auto settleMeanwhile = [&] {
        if (!settling->work)
            return;
        QMetaObject::invokeMethod(this, [settling] {
            if (const auto work = std::exchange(settling->work, {})) {
                try {
                    work();
                } catch (...) {
                    settling->failure = std::current_exception();
                }
            }
        }, Qt::QueuedConnection);
    };

    // In queue order: the order the changes were made, not that of their times.
    for (const SyncQueue::Queued &listed : std::as_const(ops)) {
        if (settling->work && (listed.op.localId == settleNote || listed.op.localId == settleServerNote))
            settlePrevious();
        // As it is queued now (its row): removed meanwhile (never sent), or edited in place (sent as it is now).
        std::optional<SyncQueue::Queued> current;
        if (std::optional<SyncOp> now = SyncQueue::at(listed.row))
            current = SyncQueue::Queued{listed.row, std::move(*now)};
        if (!current)
            continue;
        const SyncOp &op = current->op;
        if (!force && isInBackoff(op))
            continue;
        Note note = noteFromOp(op);

        std::exception_ptr error;
        try {
            // The previous operation's remainder runs while this request is out; its failure counts once
            // this request has been answered.
            switch (op.type) {
            case SyncOpType::delete_:
                settlePrevious();
                co_await m_api->deleteNote(op.targetId());
                SyncQueue::removeOfNote(op.localId, [](const SyncOp &o, qint64) { return o.type == SyncOpType::delete_; });
                break;
            case SyncOpType::update: {
                auto sending = m_api->updateNote(rebased(note));  // the request is out once this returns
                settleMeanwhile();
                const std::optional<Note> answer = co_await std::move(sending);
                settlePrevious();
                if (answer)
                    sentToServer(note, *answer);
                // Later updates of the same note (queued after it, whatever their times) hold newer content:
                // they stay and are sent after this one.
                settling->work = [sent = *current] {
                    SyncQueue::removeOfNote(sent.op.localId, [&](const SyncOp &o, qint64 row) {
                        return o.type == SyncOpType::update && row <= sent.row;
                    });
                };
                break;
            }
            case SyncOpType::create: {
                note.id = 0;
                auto sending = sendCreate(op, note);
                settleMeanwhile();
                const std::optional<Note> created = co_await std::move(sending);
                settlePrevious();
                if (!created)
                    break;  // stays queued, without a new attempt
                settling->work = [this, op = SyncOp(op), note, created = *created] { settleCreate(op, note, created); };
                settleNote = op.localId;
                settleServerNote = created->id;
                break;
            }
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            settlePrevious();
            const Failure f = failureOf(error);
            if (f.network)
                co_return;  // not an attempt; the next flush tries again
            if (op.type == SyncOpType::update && isNotFound(error)
                && (m_keepingIds.contains(op.localId) || m_movedIds.contains(op.localId)))
                continue;  // kept as a new note by the change that met it first; its updates go with it
            if (op.type == SyncOpType::update && isNotFound(error)) {
                // Deleted for good on another device: the newest queued change of it becomes a new note.
                SyncOp newest = op;
                for (const SyncOp &o : SyncQueue::readAll())
                    if (o.type == SyncOpType::update && o.localId == op.localId && !o.enqueuedAt.isBefore(newest.enqueuedAt))
                        newest = o;
                if (co_await keepAsNewNote(op.localId, noteFromOp(newest)))
                    continue;
            }
            m_lastError = f.text;
            // As it is queued now (an edit may have changed it in place meanwhile), with one more attempt.
            if (std::optional<SyncOp> failed = SyncQueue::at(current->row); failed && failed->isSameAs(op)) {
                failed->attempts += 1;
                failed->lastError = f.text;
                failed->lastAttemptAt = now().toUtc();
                if (SyncQueue::replaceAt(current->row, *failed))
                    m_attemptsSeen.insert_or_assign(attemptKey(*failed), AttemptSeen{*failed->lastAttemptAt, m_monotonic()});
            }
            notify();
            co_return;
        }
    }
    settlePrevious();
    m_pendingCount = SyncQueue::count();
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

bool NotesController::hasDeviceState(qint64 id) const
{
    return m_pinnedIds.contains(id) || m_favoriteIds.contains(id) || m_archivedIds.contains(id)
           || m_trashedIds.contains(id) || m_noteColors.contains(id) || m_noteCategories.contains(id);
}

QCoro::Task<> NotesController::syncNow()
{
    // The rest of the cached notes first, without holding up the interface thread meanwhile.
    if (m_hydration)
        co_await qCoro(this, &NotesController::hydrated);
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

void NotesController::_updateLocalCacheAndNotify()
{
    NotesCache::writeNotes(m_allNotes);
    m_cacheInStep = true;
    touchAll();
    notify();
}

// ---- Categories and the assistant's sorting ----

namespace {

// Category names compare trimmed and case-folded, the same in every locale ("Σημειώσεις" and "ΣΗΜΕΙΏΣΕΙΣ"
// are one name; "ılık" and "ILIK" are two).
QString foldedName(const QString &name) { return name.trimmed().toCaseFolded(); }

std::optional<NoteCategory> namedIn(const QList<NoteCategory> &list, const QString &folded)
{
    for (const NoteCategory &c : list)
        if (foldedName(c.name) == folded)
            return c;
    return std::nullopt;
}

QList<NoteCategory> categoriesFrom(const QCborArray &list)
{
    QList<NoteCategory> out;
    for (const QCborValue &v : list) {
        if (!v.isMap())
            json::typeError(QStringLiteral("category"), QStringLiteral("Map<String, dynamic>"), v);
        out.append(NoteCategory::fromJson(v.toMap()));
    }
    return out;
}

} // namespace

QCoro::Task<> NotesController::loadCategories()
{
    try {
        const QCborArray list = co_await m_api->getCategories();
        m_categories = categoriesFrom(list);
        notify();
    } catch (...) {
        // Categories stay as they were.
    }
}

QCoro::Task<> NotesController::addCategory(QString name, QString icon)
{
    finishHydration();  // a change waits for every cached note
    // A name already taken (ignoring case) is not created again: the category held here, else the server's,
    // is the one used.
    const QString folded = foldedName(name);
    if (!folded.isEmpty() && namedIn(m_categories, folded))
        co_return;
    std::exception_ptr error;
    try {
        const QCborArray listed = co_await m_api->getCategories();
        const QList<NoteCategory> before = categoriesFrom(listed);
        if (!folded.isEmpty() && namedIn(before, folded)) {
            m_categories = before;
            notify();
            co_return;
        }
        const NoteCategory draft{QString(), name, NoteCategory::iconFromName(icon), 0xFF18FFFF};
        const QCborMap body = draft.toJson();
        const QCborMap answer = co_await m_api->createCategory(body);
        const NoteCategory created = NoteCategory::fromJson(answer);
        co_await settleCreatedCategory(created, folded);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        setError(failureOf(error).text);
}

QCoro::Task<> NotesController::settleCreatedCategory(NoteCategory created, QString folded)
{
    // Another device may have created the same name at the same time. The first of that name in the
    // server's list (its order of creation) is the one every device uses; ours goes when it is not that one.
    // Without the list, ours is used.
    const Attempt<QCborArray> listed = co_await attempt(m_api->getCategories());
    std::optional<QList<NoteCategory>> after;
    if (listed) {
        try {
            after = categoriesFrom(*listed.value);
        } catch (const RecordError &) {
        }
    }
    const std::optional<NoteCategory> first = after ? namedIn(*after, folded) : std::nullopt;
    if (first) {
        // The later ones of that name are going (each device removes its own): not shown meanwhile.
        after->removeIf([&](const NoteCategory &c) { return c.id != first->id && foldedName(c.name) == folded; });
        m_categories = *after;
        if (first->id != created.id) {
            const Attempt<void> deleted = co_await attempt(m_api->deleteCategory(created.id));
            if (!deleted)
                qCWarning(lcNotes).noquote() << "[Notes] A second category named" << created.name
                                             << "could not be removed:" << failureOf(deleted.failure).text;
        }
    } else {
        // No list to look in (or one without ours): ours is used.
        if (after)
            m_categories = *after;
        if (!std::any_of(m_categories.cbegin(), m_categories.cend(), [&](const NoteCategory &c) { return c.id == created.id; }))
            m_categories.append(created);
    }
    notify();
}

QCoro::Task<> NotesController::deleteCategory(QString id)
{
    finishHydration();  // a change waits for every cached note
    const Attempt<void> deleted = co_await attempt(m_api->deleteCategory(id));
    if (!deleted) {
        setError(failureOf(deleted.failure).text);
        co_return;
    }
    m_categories.removeIf([&](const NoteCategory &c) { return c.id == id; });
    notify();
}

QCoro::Task<> NotesController::autoCategorizeAll()
{
    finishHydration();  // a change waits for every cached note
    QList<Note> candidates;
    for (const Note &n : std::as_const(m_allNotes))
        if (!n.categoryId || *n.categoryId == QLatin1String("uncategorized"))
            candidates.append(n);
    if (candidates.isEmpty())
        co_return;
    QStringList names;
    for (const NoteCategory &c : std::as_const(m_categories))
        names.append(c.name);

    std::exception_ptr error;
    try {
        const QCborArray answer = co_await m_api->categorizeBatch(candidates, names);
        for (const QCborValue &item : answer) {
            const QCborMap entry = item.toMap();
            const QCborValue category = entry.value(QStringLiteral("category"));
            if (category.isNull() || category.isUndefined())
                continue;
            const QString wanted = json::textForm(category).toLower();
            std::optional<NoteCategory> chosen;
            for (const NoteCategory &c : std::as_const(m_categories)) {
                if (c.name.toLower() == wanted) {
                    chosen = c;
                    break;
                }
            }
            if (!chosen) {
                if (m_categories.isEmpty())
                    throw RecordError(RecordError::Kind::Format, QStringLiteral("Bad state: No element"));
                chosen = m_categories.first();
            }
            const QCborValue idValue = entry.value(QStringLiteral("id"));
            if (!idValue.isInteger() && !idValue.isDouble())
                continue;
            const auto note = noteById(idValue.isInteger() ? idValue.toInteger() : qint64(idValue.toDouble()));
            if (!note || (idValue.isDouble() && double(note->id) != idValue.toDouble()))
                continue;
            // Built before the await: a braced temporary must not live across a co_await that may throw
            // (GCC 12 destroys such temporaries twice).
            const Note sorted = note->copyWith({.categoryId = chosen->id});
            co_await updateNote(sorted);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        setError(failureOf(error).text);
}

// ---- Live hub ----

void NotesController::setupSync(const QString &token)
{
    if (!m_sync)
        return;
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
    const std::optional<Note> before = held ? std::optional<Note>(*held) : std::nullopt;
    if (!replaceHeld(note.id, note)) {
        m_allNotes.prepend(note);
        keyInFront(note.id);
    }
    touch(note.id);
    persist([&] {
        NotesCache::writeNoteChanges({note}, {}, m_allNotes);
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
    if (!note || note->content == content)
        return;
    replaceById(m_allNotes, noteId, note->copyWith({.content = content}));
    touch(noteId);
    emit contentUpdate(noteId, content);
    notify();
}

QCoro::Task<> NotesController::joinNoteSession(qint64 noteId)
{
    finishHydration();  // a change waits for every cached note
    m_activeUsers.clear();
    if (m_sync)
        co_await m_sync->joinNote(noteId);
}

QCoro::Task<> NotesController::leaveNoteSession(qint64 noteId)
{
    if (m_sync)
        co_await m_sync->leaveNote(noteId);
}

void NotesController::sendLiveUpdate(qint64 noteId, const QString &content)
{
    finishHydration();  // a change waits for every cached note
    const auto note = noteById(noteId);
    if (!note || note->content == content || !m_sync)
        return;
    detached(m_sync->sendContentUpdate(noteId, content), QStringLiteral("[Sync] Content update"));
}

void NotesController::stopSync()
{
    if (m_sync)
        m_sync->disconnect();
}

QCoro::Task<> NotesController::clear()
{
    finishHydration();  // a change waits for every cached note
    emit keepRequested();
    m_cacheInStep = false;
    m_allNotes.clear();
    m_searchResults.clear();
    reorder();
    touchAll();
    m_pinnedIds.clear();
    m_favoriteIds.clear();
    m_archivedIds.clear();
    m_trashedIds.clear();
    m_localChanges.clear();
    m_noteColors.clear();
    m_noteCategories.clear();
    m_pendingCount = 0;
    m_lastError.reset();
    m_query.clear();
    m_movedIds.clear();
    m_search.clear();
    NotesCache::clear();
    m_cacheInStep = true;
    SyncQueue::clear();
    DraftJournal::clear();
    clearBases();
    try {
        m_history.clear();
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] History not cleared:" << e.message();
    }
    m_recoveredDrafts = 0;
    notify();
    co_return;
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
