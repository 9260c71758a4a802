// The notes controller's hydration: the cached notes into memory at start. The notes the first screen
// shows are read at once; the rest are read and decoded on a worker thread (a read-only connection of its
// own, the same snapshot of the store) and added in one step, so a start does not wait for the whole cache.
#include "state/notes_controller.h"

#include "cache/store.h"
#include "cache/sync_queue.h"
#include "models/record_error.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

namespace {

// Threads that decode the cache's rows (the reading worker and helpers), and the rows' bytes taken at a time.
constexpr size_t kDecodeThreads = 4;
constexpr qsizetype kDecodeBytes = 8 << 20;

} // namespace

struct NotesController::Hydration
{
    std::mutex mutex;
    std::condition_variable ready;
    bool firstReady = false;  // `first` is filled, or the read ended before that
    bool done = false;
    bool apart = true;        // false: the store cannot be read apart (it is read here, as before)
    bool shown = false;       // `first` is held (m_allNotes), the rest to come
    QList<Note> first, rest;
    std::exception_ptr error;
    std::thread worker;
};

namespace {

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordError &e) {
        return e.message();
    } catch (const StoreError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

void NotesController::hydrateNotes()
{
    finishHydration();  // one read at a time
    loadBases();
    NotesCache::ensureInitialized();
    auto h = std::make_shared<Hydration>();
    const QString path = Store::instance().pathToReadApart();
    const int busyTimeoutMs = Store::instance().options().busyTimeoutMs;
    QPointer<NotesController> self(this);
    if (path.isEmpty()) {
        h->apart = false;
        h->firstReady = h->done = true;
        m_hydration = h;
        finishHydration();
        return;
    }
    h->worker = std::thread([h, path, busyTimeoutMs, self] {
        QList<Note> batch;
        bool handed = false;
        const auto handFirst = [&] {
            std::lock_guard lock(h->mutex);
            h->first = std::move(batch);
            h->firstReady = true;
            handed = true;
            batch = {};
            h->ready.notify_all();
        };
        // Rows are decoded a few thousand at a time on several threads: setting a note's content encodes it
        // (UTF-8, deflated), which costs more than the rest of the decoding.
        std::vector<QByteArray> rows;
        qsizetype rowBytes = 0;
        const auto decodeRows = [&] {
            std::vector<std::optional<Note>> decoded(rows.size());
            std::exception_ptr failure;
            std::mutex failureMutex;
            const auto part = [&](size_t from, size_t step) {
                for (size_t i = from; i < rows.size(); i += step) {
                    try {
                        decoded[i] = NotesCache::noteFromRow(rows[i]);
                    } catch (...) {
                        std::lock_guard lock(failureMutex);
                        failure = std::current_exception();
                    }
                }
            };
            const size_t parts = std::min<size_t>({kDecodeThreads, rows.size(), std::max(1u, std::thread::hardware_concurrency())});
            std::vector<std::thread> helpers;
            for (size_t k = 1; k < parts; ++k)
                helpers.emplace_back(part, k, parts);
            part(0, std::max<size_t>(parts, 1));
            for (std::thread &t : helpers)
                t.join();
            if (failure)
                std::rethrow_exception(failure);
            for (std::optional<Note> &n : decoded) {
                if (n)
                    batch.append(std::move(*n));
                if (!handed && batch.size() == kFirstNotes)
                    handFirst();
            }
            rows.clear();
            rowBytes = 0;
        };
        try {
            const bool apart = Store::readNoteRowsApart(path, busyTimeoutMs, [&](QByteArrayView body) {
                rows.emplace_back(body.data(), body.size());
                rowBytes += body.size();
                // The first screen's notes as soon as their rows are in.
                if (rowBytes >= kDecodeBytes || (!handed && batch.size() + qsizetype(rows.size()) == kFirstNotes))
                    decodeRows();
            });
            decodeRows();
            std::lock_guard lock(h->mutex);
            h->apart = apart;
            if (handed)
                h->rest = std::move(batch);
            else
                h->first = std::move(batch);
        } catch (...) {
            std::lock_guard lock(h->mutex);
            h->error = std::current_exception();
        }
        {
            std::lock_guard lock(h->mutex);
            h->firstReady = h->done = true;
            h->ready.notify_all();
        }
        // The controller joins this thread before it goes, so it is there for this call.
        QMetaObject::invokeMethod(self.data(), [self] {
            if (self)
                self->finishHydration();
        }, Qt::QueuedConnection);
    });
    bool whole = false;
    {
        std::unique_lock lock(h->mutex);
        h->ready.wait(lock, [&] { return h->firstReady; });
        whole = h->done;
    }
    m_hydration = h;
    if (whole || h->error || !h->apart) {
        finishHydration();
        return;
    }
    // The first screen's notes now, with this device's state of every note; the rest when the worker ends.
    try {
        m_allNotes = std::move(h->first);
        h->shown = true;
        reorder();
        touchAll();
        readDeviceState();
        notify();
    } catch (...) {
        qCDebug(lcNotes).noquote() << "[Notes] Cache could not be read:" << errorText(std::current_exception());
        finishHydration();
    }
}

void NotesController::readDeviceState()
{
    m_pinnedIds = NotesCache::readPinnedIds();
    m_favoriteIds = NotesCache::readFavoriteIds();
    m_archivedIds = NotesCache::readArchivedIds();
    m_trashedIds = NotesCache::readTrashedIds();
    m_noteColors = NotesCache::readNoteColors();
    m_noteCategories = NotesCache::readNoteCategories();
    m_pendingCount = SyncQueue::count();
}

void NotesController::finishHydration()
{
    if (!m_hydration)
        return;
    const std::shared_ptr<Hydration> h = std::exchange(m_hydration, nullptr);
    if (h->worker.joinable())
        h->worker.join();
    const bool shown = h->shown;
    try {
        if (h->error)
            std::rethrow_exception(h->error);
        QList<Note> cached;
        const qsizetype firstCount = shown ? m_allNotes.size() : 0;
        if (!h->apart)
            cached = NotesCache::readNotes();  // in memory, or kept as one value: read here, as before
        else if (shown) {
            cached = std::move(m_allNotes);
            cached.append(std::move(h->rest));
        } else
            cached = std::move(h->first);
        m_cacheInStep = !cached.isEmpty() || m_allNotes.isEmpty();
        if (cached.isEmpty()) {
            emit hydrated();
            return;
        }
        m_allNotes = std::move(cached);
        if (shown && h->apart)
            keyAppended(firstCount);  // the views keep the first notes' rows and add the rest in one run
        else
            reorder();
        touchAll();
        if (!shown) {
            readDeviceState();
        }
        notify();
        prepareSearch();
    } catch (...) {
        // Whatever was assigned stays, but not a part of the notes; the next refresh fills the rest (and
        // writes the whole list).
        qCDebug(lcNotes).noquote() << "[Notes] Cache could not be read:" << errorText(std::current_exception());
        m_cacheInStep = false;
        if (shown) {
            m_allNotes.clear();
            reorder();
            touchAll();
            notify();
        }
    }
    emit hydrated();
}

void NotesController::stopHydration()
{
    if (m_hydration && m_hydration->worker.joinable())
        m_hydration->worker.join();
    m_hydration.reset();
}

} // namespace tavrix
