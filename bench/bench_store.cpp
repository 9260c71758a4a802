// Records and local store: JSON round trips, notes cache writes and reads, queue appends and removals.
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "models/json_read.h"
#include "platform/run_config.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tavrix;

namespace {


void BM_NoteJsonRoundTrip10k(benchmark::State &state)
{
    // The list is built before the timed loop, so only the conversions to and from JSON are
    // measured.
    const QList<Note> notes = bench::makeStoreNotes(10000);
    for (auto _ : state) {
        for (const Note &n : notes)
            benchmark::DoNotOptimize(Note::fromJson(n.toJson()));
    }
    // Each pass handles the whole list, so the reported rate is notes per second, not passes per
    // second.
    state.SetItemsProcessed(state.iterations() * notes.size());
}
BENCHMARK(BM_NoteJsonRoundTrip10k)->Unit(benchmark::kMillisecond);

void BM_WriteNotes(benchmark::State &state)
{
    // This must come before the first write: its constructor points the data folder at a temporary
    // one, and the cache then lands there.
    bench::TempProfileStore store;
    const QList<Note> notes = bench::makeStoreNotes(int(state.range(0)));
    for (auto _ : state)
        NotesCache::writeNotes(notes);
}
BENCHMARK(BM_WriteNotes)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadNotes(benchmark::State &state)
{
    bench::TempProfileStore store;
    NotesCache::writeNotes(bench::makeStoreNotes(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(NotesCache::readNotes());
}
BENCHMARK(BM_ReadNotes)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The cached list with one note of N MB of plain text in front of 2,000 ordinary ones.
void BM_ReadNotesWithBigNote(benchmark::State &state)
{
    bench::TempProfileStore store;
    QList<Note> notes = bench::makeStoreNotes(2000);
    Note big = notes.first();
    // makeStoreNotes(2000) gives the ids 1 to 2000, so this copy of the first note needs an id
    // outside that range.
    big.id = 999999;
    // 16 characters times 65,536 is 1,048,576, so an argument of 8 gives 8,388,608 characters.
    big.content = QStringLiteral("0123456789abcdef").repeated(int(state.range(0)) * 65536);
    notes.prepend(big);
    NotesCache::writeNotes(notes);
    notes.clear();
    for (auto _ : state)
        benchmark::DoNotOptimize(NotesCache::readNotes());
}
BENCHMARK(BM_ReadNotesWithBigNote)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_Enqueue(benchmark::State &state)
{
    bench::TempProfileStore store;
    QList<SyncOp> ops;
    for (int i = 0; i < state.range(0); ++i) {
        SyncOp op;
        op.type = SyncOpType::update;
        op.localId = i;
        op.title = QStringLiteral("title");
        op.content = QStringLiteral("content ").repeated(20);
        ops.append(op);
    }
    SyncQueue::writeAll(ops);
    SyncOp op = ops.first();
    for (auto _ : state) {
        op.enqueuedAt = DateTime::nowUtc();
        SyncQueue::enqueue(op);  // the queue grows by the 200 iterations at most
    }
}
// The fixed count keeps the queue near its starting length: from 10 it can reach 210 at most, from
// 10,000 at most 10,200.
BENCHMARK(BM_Enqueue)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);

// What a flush does after each operation the server accepted: remove it (and older ones of the note).
void BM_RemoveSent(benchmark::State &state)
{
    bench::TempProfileStore store;
    QList<SyncOp> ops;
    for (int i = 0; i < state.range(0); ++i) {
        SyncOp op;
        op.type = SyncOpType::update;
        op.localId = i;
        op.serverId = i;
        op.title = QStringLiteral("title");
        op.content = QStringLiteral("content ").repeated(20);
        ops.append(op);
    }
    SyncQueue::writeAll(ops);
    // One read before the timing keeps any cost of a first read out of the measured removals.
    SyncQueue::readAll();
    qint64 next = 0;
    for (auto _ : state) {
        // The local ids run from 0 without gaps, so each pass matches exactly one queued
        // operation.
        const qint64 id = next++;
        SyncQueue::removeWhere([&](const SyncOp &o) { return o.type == SyncOpType::update && o.localId == id; });
    }
    // After 500 passes over 1,000 operations, 500 must be left. The pass count has to stay at or
    // below the smallest argument, or later passes would find nothing to remove.
    if (SyncQueue::count() != state.range(0) - next)
        state.SkipWithError("removal missed");
}
BENCHMARK(BM_RemoveSent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
