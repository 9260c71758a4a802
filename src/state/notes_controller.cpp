#include "state/notes_controller.h"

#include "cache/draft_journal.h"
#include "cache/search_index.h"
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
#include "state/notes_controller_support.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroSignal>

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

Q_LOGGING_CATEGORY(lcNotes, "tavrix.notes")

namespace tavrix {

using namespace notes_support;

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
        m_search.setIndexed(searchIndexed());
        if (!m_search.follow(m_allNotes, 2'000'000))  // a few milliseconds per turn of the event loop
            m_searchPrep->start(0);
        else if (!m_search.writeIndex(64 * 1024))  // a batch for the index's writer thread (or 10 ms of writing here)
            m_searchPrep->start(m_search.indexWriterFull() ? 5 : 0);
    });
}

bool NotesController::searchIndexed()
{
    // The store's search index, where the store is a file this run writes.
    const Store &store = Store::instance();
    if (!store.isOpen() || store.status().mode != StoreStatus::Mode::normal || store.pathToReadApart().isEmpty())
        return false;
    static const bool available = [] {
        try {
            return SearchIndex::available();
        } catch (const StoreError &) {
            return false;
        }
    }();
    return available;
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
    announce(id);
}

void NotesController::announce(qint64 id)
{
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
    m_frontKey -= kKeyGap;
    m_orderKeys.insert(id, m_frontKey);
}

void NotesController::keyAppended(qsizetype from)
{
    if (m_orderStale || !m_orderUsable || from <= 0 || from > m_allNotes.size()) {
        m_orderStale = true;
        return;
    }
    qint64 key = m_orderKeys.value(m_allNotes.at(from - 1).id);
    m_orderKeys.reserve(m_allNotes.size());
    for (qsizetype i = from; i < m_allNotes.size(); ++i) {
        const qint64 id = m_allNotes.at(i).id;
        if (m_orderKeys.contains(id)) {  // a key of another place
            m_orderStale = true;
            return;
        }
        key += kKeyGap;
        m_orderKeys.insert(id, key);
    }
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
            m_orderKeys.insert(m_allNotes.at(i).id, i * kKeyGap);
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
        m_search.setIndexed(searchIndexed());
        m_search.follow(m_allNotes);
        if (m_search.indexPending() && !m_searchPrep->isActive())
            m_searchPrep->start(300);  // what changed goes to the index, after this keystroke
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
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (const Note &n : serverList)
            oldest = std::min(oldest, n.id);
        // Below the oldest listed id no note is listed.
        merged.reserve(merged.size() + m_allNotes.size());
        for (const Note &n : m_allNotes)
            if (n.id > 0 && n.id < oldest)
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
    QList<Note> stored = m_allNotes;
    const bool keyed = orderEpoch() != 0;  // the keys of the held list, before it changes
    m_allNotes = mergeListing(list, sentAt);
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
        replaceById(m_allNotes, it.key(), it.value());
    for (const qint64 id : m_bases.keys())
        dropBaseIfSettled(id);
    m_localChanges.removeIf([sentAt](QHash<qint64, quint64>::iterator it) { return it.value() <= sentAt; });
    const bool followed = followListing(stored, keyed);  // then no id is held twice
    if (!followed) {
        reorder();
        touchAll();
    }
    const bool whole = !m_cacheInStep;
    const bool written = persist(
        [&] {
            if (whole)
                NotesCache::writeNotes(m_allNotes);
            else
                NotesCache::writeListing(stored, m_allNotes, followed);
            for (const auto &[before, after] : std::as_const(changedTexts))
                keepVersion(&before, after, VersionSource::received);
        },
        [this] { m_cacheInStep = false; });
    if (written)
        m_cacheInStep = true;
    prepareSearch();
    // Reminders of the notes received: the listed ones, and at the first listing of this run every held
    // note too, a few at a time (the others are the versions held before, followed already).
    followReminders(list);
    if (!std::exchange(m_remindersFollowed, true))
        followHeldReminders();
    // The list held before goes in a later turn: letting go of 100,000 notes costs milliseconds too.
    QTimer::singleShot(0, this, [before = std::move(stored)] {});
}

bool NotesController::followListing(const QList<Note> &before, bool keyed)
{
    // An equal note keeps the record held (the search copies, rows and figures made from it stay).
    const auto adopt = [](Note &to, const Note &held) {
        if (!to.content.isSharedWith(held.content) || to.title.constData() != held.title.constData())
            to = held;
    };
    const auto same = [](const Note &a, const Note &b) { return a.id == b.id && a == b; };
    const qsizetype oldCount = before.size(), newCount = m_allNotes.size();
    // The same notes in front and at the end (the older notes past the listing), then the stretch between.
    qsizetype head = 0;
    while (head < oldCount && head < newCount && same(before[head], m_allNotes[head]))
        adopt(m_allNotes[head], before[head]), ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && same(before[oldCount - 1 - tail], m_allNotes[newCount - 1 - tail]))
        adopt(m_allNotes[newCount - 1 - tail], before[oldCount - 1 - tail]), ++tail;
    const qsizetype oldEnd = oldCount - tail, newEnd = newCount - tail;
    QHash<qint64, qsizetype> was;
    was.reserve(oldEnd - head);
    for (qsizetype j = head; j < oldEnd; ++j)
        was.insert(before[j].id, j);
    std::vector<char> kept(size_t(oldEnd - head), 0);
    QList<qint64> changedIds, newIds;
    QList<qsizetype> newAt;
    // Each note of the stretch keeps its key; a new one takes one between its neighbours' (below).
    bool inOrder = keyed && newEnd - head <= kMaxListed && oldEnd - head <= kMaxListed;
    std::optional<qint64> lastKey;
    for (qsizetype i = head; i < newEnd; ++i) {
        Note &n = m_allNotes[i];
        const auto w = was.constFind(n.id);
        if (w == was.cend()) {
            // Unknown here, or (with a key) held elsewhere in the list or gone in this order: no place kept.
            inOrder = inOrder && !m_orderKeys.contains(n.id) && !newIds.contains(n.id);
            newIds.append(n.id);
            newAt.append(i);
            continue;
        }
        char &seen = kept[size_t(*w - head)];
        inOrder = inOrder && !seen;  // an id listed twice has no one place
        seen = 1;
        if (before[*w] == n)
            adopt(n, before[*w]);
        else
            changedIds.append(n.id);
        if (inOrder) {
            const qint64 key = m_orderKeys.value(n.id);
            inOrder = !lastKey || *lastKey < key;
            lastKey = key;
        }
    }
    if (!inOrder)
        return false;
    // Keys for the new notes, spread over the room between the keys around each run of them.
    for (qsizetype r = 0; r < newAt.size();) {
        qsizetype end = r + 1;
        while (end < newAt.size() && newAt[end] == newAt[end - 1] + 1)
            ++end;
        const qsizetype first = newAt[r], count = end - r;
        const bool hasBelow = first > 0, hasAbove = first + count < newCount;
        const qint64 below = hasBelow ? m_orderKeys.value(m_allNotes[first - 1].id) : 0;
        const qint64 above = hasAbove ? m_orderKeys.value(m_allNotes[first + count].id) : 0;
        if (hasBelow && hasAbove && above - below <= count)
            return false;
        for (qsizetype k = 0; k < count; ++k) {
            qint64 key;
            if (hasBelow && hasAbove)
                key = below + (above - below) * (k + 1) / (count + 1);
            else if (hasAbove)
                key = above - kKeyGap * (count - k);
            else
                key = (hasBelow ? below : -kKeyGap) + kKeyGap * (k + 1);
            m_orderKeys.insert(newIds[r + k], key);
            m_frontKey = std::min(m_frontKey, key);
        }
        r = end;
    }
    for (const qint64 id : std::as_const(changedIds))
        announce(id);
    for (const qint64 id : std::as_const(newIds))
        announce(id);
    for (qsizetype j = head; j < oldEnd; ++j)
        if (!kept[size_t(j - head)])
            announce(before[j].id);  // left: its key stays until the keys start again
    return true;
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
    m_remindersLeft.clear();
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

} // namespace tavrix
