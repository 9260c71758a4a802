// Notes controller: the visible list with a query, hydrating from the cache, and flushing queued updates to
// the stand-in server compared with ApiService.updateNote called directly (separately, and in turns); and
// draining a large queue of offline creates and updates against the same requests sent directly.
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "models/auth_records.h"
#include "platform/desktop_notifier.h"
#include "platform/run_config.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "state/notes_controller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrix;

namespace {

// Stands in for the desktop's notifications, so a run shows none. Every show() reports success
// with the same id, 1, and close() has nothing to undo.
struct SilentNotifier : DesktopNotifier
{
    std::optional<quint32> show(const QString &, const QString &, const QString & = {}) override { return 1; }
    void close(quint32) override {}
};

// Builds notes with ids from 1 and text that repeats in a cycle of six words. As 7 leaves
// remainder 1 when divided by 6, title and content of a note get the same word. "Straße" comes up
// at i = 3, 9, 15 and so on, in 1,667 of 10,000 notes.
QList<Note> makeNotes(int count)
{
    static const QStringList words = {QStringLiteral("meeting"), QStringLiteral("groceries"), QStringLiteral("İstanbul"),
                                      QStringLiteral("Straße"), QStringLiteral("travel"), QStringLiteral("idea")};
    QList<Note> notes;
    const DateTime now = DateTime::nowUtc();
    for (int i = 0; i < count; ++i) {
        Note n;
        n.id = i + 1;
        n.title = QStringLiteral("Note %1 about %2").arg(i).arg(words[i % words.size()]);
        n.content = QStringLiteral("Some **content** with a #tag and %1 words. ").arg(words[(i * 7) % words.size()]).repeated(6);
        n.createdAt = now;
        notes.append(n);
    }
    return notes;
}

// Points the store at a temporary folder for one benchmark. Declare it ahead of anything that uses
// the store, so that it is destroyed last.
struct Profile
{
    QTemporaryDir dir;
    Profile()
    {
        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
    }
    ~Profile()
    {
        // Runs before the folder member is destroyed, so the store is reset while its files still
        // exist, and the cleared path doesn't go on naming a removed folder.
        StoreBootstrap::reset();
        RunConfig::setDataBaseDir(QString());
    }
};

void BM_VisibleListWithQuery(benchmark::State &state)
{
    Profile profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    NotesController notes(nullptr, nullptr);
    notes.setTiming({.searchDelay = std::chrono::hours(1)});  // no server search during the measurement
    QCoro::waitFor(notes.hydrateFromCache());
    // The notes spell the word with a capital S, so a match depends on ignoring case. The counter
    // below shows how many were found.
    notes.setQuery(QStringLiteral("straße"));  // no server answer: the local title and content match
    for (auto _ : state)
        benchmark::DoNotOptimize(notes.notes());
    state.counters["matches"] = double(notes.notes().size());
}
BENCHMARK(BM_VisibleListWithQuery)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HydrateFromCache(benchmark::State &state)
{
    Profile profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    NotesCache::writePinnedIds({1, 2, 3});
    for (auto _ : state) {
        // Constructed inside the loop, so each turn starts with an empty controller; its
        // construction and destruction are part of the figure.
        NotesController notes(nullptr, nullptr);
        QCoro::waitFor(notes.hydrateFromCache());
        benchmark::DoNotOptimize(notes.allNotes().size());
    }
}
BENCHMARK(BM_HydrateFromCache)->Arg(2000)->Unit(benchmark::kMillisecond);

#ifdef TAVRIX_DEVSERVER_PATH
// A stand-in server with one signed-in user, for the round-trip benchmarks.
struct Server
{
    QTemporaryDir dir;
    QProcess process;
    ApiService api;
    // Stays false unless every setup step has completed. Callers test it and skip their benchmark,
    // so a server that won't start doesn't end the whole run.
    bool ok = false;

    Server()
    {
        process.setProgram(QStringLiteral(TAVRIX_DEVSERVER_PATH));
        // With --auto-approve no approval call is needed between registering and login. The PBKDF2
        // count affects the cost of password hashing, so a low one shortens the setup; the
        // measured calls use the token.
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--auto-approve"),
                              QStringLiteral("--quiet"), QStringLiteral("--pbkdf2-iterations"), QStringLiteral("1000"),
                              QStringLiteral("--data"), dir.filePath(QStringLiteral("server.sqlite"))});
        process.start();
        QString url;
        QByteArray out;
        // Port 0 means the address is known just from the output. Reads go on until one is found,
        // or until 10 s pass in silence or the process ends.
        while (url.isEmpty() && process.waitForReadyRead(10000)) {
            out += process.readAllStandardOutput();
            const auto m = QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:\\d+")).match(QString::fromUtf8(out));
            if (m.hasMatch())
                url = m.captured(0);
        }
        if (url.isEmpty())
            return;
        api.setBaseUrl(url);
        RegisterRequest reg{QStringLiteral("bench"), QStringLiteral("bench-password"), QStringLiteral("TN-BENCH0-DEVICE-0001"), true};
        QCoro::waitFor(api.registerUser(reg));
        // Name, password and device id repeat the registration, and the same device is set on the
        // ApiService afterwards, so all requests come from one device.
        LoginRequest login{QStringLiteral("bench"), QStringLiteral("bench-password"), QStringLiteral("TN-BENCH0-DEVICE-0001"),
                           QStringLiteral("Bench PC")};
        const TokenResponse token = QCoro::waitFor(api.login(login));
        api.setToken(token.token);
        api.setDevice(login.deviceId, login.deviceName);
        ok = true;
    }
    ~Server()
    {
        // The process is ended and waited for before the folder with its database is removed.
        process.kill();
        process.waitForFinished();
    }
};

// Shared by the queued and the direct benchmarks, so their rates rest on the same number of
// updates.
constexpr int kOps = 1000;

// kOps queued updates of one note, as a user's edits made offline would leave them.
QList<SyncOp> queuedUpdates(qint64 id)
{
    QList<SyncOp> ops;
    for (int i = 0; i < kOps; ++i) {
        SyncOp op;
        op.type = SyncOpType::update;
        op.localId = id;
        // Both ids are the same because the note is already on the server. Each update has its own
        // title and content, so no two are alike.
        op.serverId = id;
        op.title = QStringLiteral("Queued %1").arg(i);
        op.content = QStringLiteral("content %1").arg(i);
        ops.append(op);
    }
    return ops;
}

// A signed-in controller over the stand-in server with one note on it, whose updates the flush sends.
struct FlushSetup
{
    // The order of the members is needed: the controller holds pointers to the ApiService and the
    // reminders, so it comes after them and is destroyed first. The profile outlives them all.
    Profile profile;
    Server server;
    NotificationService reminders{std::make_unique<SilentNotifier>(), [] { return DateTime::nowUtc(); }};
    NotesController notes{&server.api, nullptr};
    std::optional<Note> created;

    FlushSetup()
    {
        notes.setNotificationService(&reminders);
        // Sent with id 0, as the note is new; the returned note has the id that the updates use.
        // If the server didn't start, created stays empty, so test server.ok before reading it.
        if (server.ok)
            created = QCoro::waitFor(notes.addNote(makeNotes(1).first().copyWith({.id = 0})));
    }
};

void BM_FlushQueuedUpdates(benchmark::State &state)
{
    FlushSetup setup;
    if (!setup.server.ok) {
        state.SkipWithError("stand-in server did not start");
        return;
    }
    NotesController &notes = setup.notes;
    const std::optional<Note> &created = setup.created;
    for (auto _ : state) {
        state.PauseTiming();
        // A flush empties the queue, so it is filled again for each turn with the clock stopped.
        SyncQueue::writeAll(queuedUpdates(created->id));
        state.ResumeTiming();
        QCoro::waitFor(notes.syncNow());
        // Updates left in the queue were not sent, and the rate would then count work that wasn't
        // done.
        if (notes.pendingCount() != 0)
            state.SkipWithError("queue did not drain");
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}
// Three turns send 3,000 updates. Real time is used because the server's share of the work runs in
// another process.
BENCHMARK(BM_FlushQueuedUpdates)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DirectUpdateNote(benchmark::State &state)
{
    Profile profile;
    Server server;
    if (!server.ok) {
        state.SkipWithError("stand-in server did not start");
        return;
    }
    Note note = makeNotes(1).first().copyWith({.id = 0});
    // Replaced by the server's copy, whose id the updates need.
    note = *QCoro::waitFor(server.api.addNote(note));
    for (auto _ : state) {
        for (int i = 0; i < kOps; ++i) {
            // A new title for each call, so every request carries a change, like the queued ones.
            const Note changed = note.copyWith({.title = QStringLiteral("Direct %1").arg(i)});
            QCoro::waitFor(server.api.updateNote(changed));
        }
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_DirectUpdateNote)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The two above in turns, against one server, so both see the same load on the machine: each iteration
// flushes 1,000 queued updates and then calls updateNote directly 1,000 times.
void BM_FlushThenDirect(benchmark::State &state)
{
    FlushSetup setup;
    if (!setup.server.ok) {
        state.SkipWithError("stand-in server did not start");
        return;
    }
    NotesController &notes = setup.notes;
    const std::optional<Note> &created = setup.created;
    double flushSeconds = 0;
    double directSeconds = 0;
    for (auto _ : state) {
        SyncQueue::writeAll(queuedUpdates(created->id));
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(notes.syncNow());
        flushSeconds += timer.nsecsElapsed() / 1e9;
        if (notes.pendingCount() != 0)
            state.SkipWithError("queue did not drain");
        timer.restart();
        for (int i = 0; i < kOps; ++i)
            QCoro::waitFor(setup.server.api.updateNote(created->copyWith({.title = QStringLiteral("Direct %1").arg(i)})));
        directSeconds += timer.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations()) * kOps;
    state.counters["flush_per_s"] = n / flushSeconds;
    state.counters["direct_per_s"] = n / directSeconds;
    state.counters["ratio"] = directSeconds / flushSeconds;
}
BENCHMARK(BM_FlushThenDirect)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A large queue as a long time offline leaves it: creates of notes made offline (their temporary notes held
// and cached) and, between them, updates of notes on the server. Each iteration first sends the same
// requests directly with ApiService (with keys of the same form) and lets the flush drain the queue, in
// turns which goes first; the ratio is of the two rates over all iterations (each its own notes, ids and keys).
void BM_DrainLargeQueue(benchmark::State &state)
{
    const int total = int(state.range(0));
    const int updates = total / 5;
    const int creates = total - updates;
    FlushSetup setup;
    if (!setup.server.ok) {
        state.SkipWithError("stand-in server did not start");
        return;
    }
    ApiService &api = setup.server.api;
    NotesController &notes = setup.notes;
    // The server's notes the updates change.
    QList<Note> onServer;
    for (const Note &n : makeNotes(100))
        onServer << *QCoro::waitFor(api.addNote(n.copyWith({.id = 0})));
    const QList<Note> made = makeNotes(creates);
    const auto noteOf = [](const SyncOp &op) {
        Note n;
        n.id = op.type == SyncOpType::create ? 0 : op.targetId();
        n.title = op.title.value_or(QString());
        n.content = op.content.value_or(QString());
        n.createdAt = op.createdAt.value_or(DateTime::nowLocal());
        return n;
    };
    double directSeconds = 0, flushSeconds = 0, sent = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const DateTime start = DateTime::nowUtc();
        QList<SyncOp> ops;
        QList<Note> held = onServer;
        ops.reserve(total);
        for (int i = 0, u = 0; i < creates; ++i) {
            const Note local = made[i].copyWith({.id = -(start.millisecondsSinceEpoch() + i)});
            held.prepend(local);
            SyncOp op;
            op.localId = local.id;
            op.title = local.title;
            op.content = local.content;
            op.createdAt = local.createdAt;
            op.enqueuedAt = start.addMicroseconds(2 * i);
            ops << op;
            if (i % 4 == 3 && u < updates) {
                const Note &target = onServer[u % onServer.size()];
                SyncOp update;
                update.type = SyncOpType::update;
                update.localId = update.serverId.emplace(target.id);
                update.title = target.title;
                update.content = QStringLiteral("Edit %1.%2 ").arg(round).arg(u++) + target.content;
                update.createdAt = target.createdAt;
                update.enqueuedAt = start.addMicroseconds(2 * i + 1);
                ops << update;
            }
        }

        const auto direct = [&] {
            QElapsedTimer timer;
            timer.start();
            for (const SyncOp &op : std::as_const(ops)) {
                if (op.type == SyncOpType::create) {
                    // A key of the flush's form (a SHA-256 in hex), so the server stores the same.
                    const QString key = QString::fromLatin1(
                        QCryptographicHash::hash("direct" + QByteArray::number(op.localId), QCryptographicHash::Sha256).toHex());
                    QCoro::waitFor(api.addNote(noteOf(op), key));
                } else {
                    QCoro::waitFor(api.updateNote(noteOf(op)));
                }
            }
            directSeconds += timer.nsecsElapsed() / 1e9;
        };
        const auto flush = [&] {
            NotesCache::writeNotes(held);
            SyncQueue::writeAll(ops);
            QCoro::waitFor(notes.hydrateFromCache());
            QElapsedTimer timer;
            timer.start();
            QCoro::waitFor(notes.syncNow());
            flushSeconds += timer.nsecsElapsed() / 1e9;
            if (notes.pendingCount() != 0 || notes.lastError())
                state.SkipWithError("queue did not drain");
        };
        // In turns, so neither always meets the server with fewer notes.
        if (round % 2) {
            direct();
            flush();
        } else {
            flush();
            direct();
        }
        sent += double(ops.size());
    }
    state.counters["ops"] = sent / round;
    state.counters["direct_per_s"] = sent / directSeconds;
    state.counters["flush_per_s"] = sent / flushSeconds;
    state.counters["ratio"] = directSeconds / flushSeconds;
}
BENCHMARK(BM_DrainLargeQueue)->Arg(5000)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the benchmarks run, since their waits on coroutines depend on Qt's event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
