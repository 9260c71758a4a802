// Importing an earlier client's box files (10,000 notes, per-device sets and maps, settings, 1,000 queued
// operations) into a new profile; and reading the frames alone.
#include "cache/box_format.h"
#include "cache/box_import.h"
#include "cache/store_bootstrap.h"
#include "models/note.h"
#include "models/sync_op.h"
#include "platform/run_config.h"

#include "bench_support.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrix;

namespace {

// These counts also serve as the expected totals when the import's report is checked.
constexpr int kNotes = 10000;
constexpr int kOps = 1000;

// The folder an earlier client would leave, written once per process.
QString sourceFolder()
{
    // Static, so the folder outlives each call and is removed when the process ends.
    static QTemporaryDir dir;
    // The initialiser of a static runs once; the second benchmark to call this just gets the path
    // of the files already written.
    static const bool written = [] {
        const DateTime created = DateTime::nowUtc();
        QCborArray notes, pinned, ops;
        QCborMap colors;
        const QList<Note> made = bench::makeStoreNotes(kNotes);
        for (int i = 0; i < kNotes; ++i) {
            const Note &n = made.at(i);
            notes.append(n.toJson());
            // Every tenth note is both pinned and coloured, 1,000 of each.
            if (i % 10 == 0) {
                pinned.append(n.id);
                colors.insert(n.id, QStringLiteral("red"));
            }
        }
        for (int i = 0; i < kOps; ++i) {
            SyncOp op;
            // Cycles through create, update and delete: 334 creates and 333 of each of the others.
            // Creates carry a large negative local id (i = 3 gives -1700000000003), the rest a
            // small positive one (i = 1 gives 2).
            op.type = i % 3 == 0 ? SyncOpType::create : i % 3 == 1 ? SyncOpType::update : SyncOpType::delete_;
            op.localId = op.type == SyncOpType::create ? -1700000000000 - i : i + 1;
            op.title = QStringLiteral("Queued %1").arg(i);
            op.content = QStringLiteral("Changed while offline. ").repeated(8);
            op.createdAt = created;
            // Runs from 0 to 3, and an operation with no attempts has no error text either.
            op.attempts = i % 4;
            if (op.attempts)
                op.lastError = QStringLiteral("Connection refused");
            // One microsecond apart, so every operation has a distinct time in queue order.
            op.enqueuedAt = created.addMicroseconds(i);
            ops.append(op.toJson());
        }
        {
            box::BoxFile notesBox(dir.path(), QStringLiteral("notes_box_v1"));
            notesBox.put(QStringLiteral("notes"), notes);
            notesBox.put(QStringLiteral("pinned_ids"), pinned);
            notesBox.put(QStringLiteral("note_colors"), colors);
            box::BoxFile settings(dir.path(), QStringLiteral("settings_v1"));
            settings.put(QStringLiteral("theme_mode"), QStringLiteral("dark"));
            settings.put(QStringLiteral("auto_sync_interval"), 10);
            box::BoxFile queue(dir.path(), QStringLiteral("sync_queue_v1"));
            queue.put(QStringLiteral("ops"), ops);
        }
        return true;
    }();
    Q_UNUSED(written);
    return dir.path();
}

void BM_ImportBoxes10kNotes1kOps(benchmark::State &state)
{
    // Fetched before the loop, so that writing the boxes is not timed.
    const QString source = sourceFolder();
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<QTemporaryDir>();
        // The new folder is set before the store is reset and initialised, so each turn imports
        // into a profile of its own rather than on top of the previous one.
        RunConfig::setDataBaseDir(profile->path());
        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
        state.ResumeTiming();

        const box::ImportReport report = box::importFolder(source);
        // An import that dropped records would look fast, so the counts must match in full.
        if (!report.ok || report.notes != kNotes || report.ops != kOps) {
            state.SkipWithError(qPrintable(report.text()));
            // Leaves the loop rather than the function, so the base directory is still cleared
            // below.
            break;
        }

        state.PauseTiming();
        // The store is reset before its folder is deleted, and both happen off the clock.
        StoreBootstrap::reset();
        profile.reset();
        state.ResumeTiming();
    }
    RunConfig::setDataBaseDir(QString());
}
BENCHMARK(BM_ImportBoxes10kNotes1kOps)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadNotesBoxFrames(benchmark::State &state)
{
    QFile f(sourceFolder() + QStringLiteral("/notes_box_v1.box"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no notes box");
        return;
    }
    // Read once ahead of the loop: the timing covers splitting the bytes into frames and picking
    // the live entries, not the disk.
    const QByteArray bytes = f.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(box::liveEntries(box::readFrames(bytes).frames));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadNotesBoxFrames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
