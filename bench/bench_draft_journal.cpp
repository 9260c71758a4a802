// The editor's draft journal: one write of what the editor holds (a local SQLite write, on the
// user-interface thread 400 ms after a change, 2 s for texts over a megabyte), for notes of 10 KB to 10 MB,
// and the local keep on leaving (cache and queue in one transaction).
#include "cache/draft_journal.h"
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"

#include "bench_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tavrix;

namespace {

void BM_DraftWrite(benchmark::State &state)
{
    bench::TempProfileStore store;
    EditorDraftRecord draft;
    draft.key = QStringLiteral("bench-editor");
    draft.noteId = 42;
    draft.title = QStringLiteral("A note");
    const QString base = QStringLiteral("Markdown text, **bold** and plain. ").repeated(int(state.range(0) / 36 + 1));
    int i = 0;
    for (auto _ : state) {
        draft.content = base + QString::number(++i);  // a new keystroke each time
        DraftJournal::write(draft);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DraftWrite)->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_DraftRemoveIfHolds(benchmark::State &state)
{
    bench::TempProfileStore store;
    EditorDraftRecord draft;
    draft.key = QStringLiteral("bench-editor");
    draft.content = QString(int(state.range(0)), u'x');
    for (auto _ : state) {
        state.PauseTiming();
        DraftJournal::write(draft);
        state.ResumeTiming();
        DraftJournal::removeIfHolds(draft.key, draft.title, draft.content);
    }
}
BENCHMARK(BM_DraftRemoveIfHolds)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
