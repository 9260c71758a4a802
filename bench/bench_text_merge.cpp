// Three-way merges of one note: the line merge of a saved 1 MB note, the live (word) merge of notes up to
// 100 KB, and the choice of the base a live merge runs against.
#include "models/text_merge.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace tavrix;

namespace {

// A note of about `bytes` characters: lines of words, a blank line every ten.
QStringList noteLines(qsizetype bytes)
{
    QStringList lines;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QString line = i % 10 == 9 ? QString()
                                         : QStringLiteral("Line %1 of the note, with words typed by someone at a desk").arg(i);
        lines << line;
        size += line.size() + 1;
    }
    return lines;
}

struct Edits
{
    QString base, local, remote;
};

// Local and remote each change a line: close together (one paragraph) or at both ends of the note, where
// the common start and end cannot be cut away.
Edits edits(qsizetype bytes, bool farApart)
{
    QStringList lines = noteLines(bytes);
    Edits e;
    e.base = lines.join(u'\n');
    QStringList local = lines, remote = lines;
    const qsizetype middle = lines.size() / 2;
    const qsizetype at = farApart ? 1 : middle, other = farApart ? lines.size() - 2 : middle + 1;
    local[at] = local[at] + QStringLiteral(" and more words typed here");
    remote[other] = QStringLiteral("typed there ") + remote[other];
    e.local = local.join(u'\n');
    e.remote = remote.join(u'\n');
    return e;
}

void BM_LineMerge(benchmark::State &state)
{
    const Edits e = edits(state.range(0) << 10, state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(text_merge::mergeLines(e.base, e.local, e.remote));
    state.SetLabel(state.range(1) ? "edits at both ends" : "edits in one paragraph");
}
BENCHMARK(BM_LineMerge)->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond);

void BM_LiveMerge(benchmark::State &state)
{
    const Edits e = edits(state.range(0) << 10, state.range(1) != 0);
    const int cursor = int(e.local.size() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(text_merge::mergeLive(e.base, e.local, e.remote, cursor));
    state.SetLabel(state.range(1) ? "edits at both ends" : "edits in one paragraph");
}
BENCHMARK(BM_LiveMerge)
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

// Two people typing at one place of a 100 KB note: both insertions kept.
void BM_LiveMergeSamePlace(benchmark::State &state)
{
    const QStringList lines = noteLines(100 << 10);
    const QString base = lines.join(u'\n');
    QStringList local = lines, remote = lines;
    const qsizetype middle = lines.size() / 2;
    local[middle] += QStringLiteral(" words from here");
    remote[middle] += QStringLiteral(" words from there");
    const QString l = local.join(u'\n'), r = remote.join(u'\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(text_merge::mergeLive(base, l, r));
}
BENCHMARK(BM_LiveMergeSamePlace)->Unit(benchmark::kMillisecond);

// The base of an incoming text among the last received one and six sent since, in a 100 KB note.
void BM_SharedTextsBase(benchmark::State &state)
{
    QStringList lines = noteLines(100 << 10);
    SharedTexts shared(lines.join(u'\n'));
    const qsizetype middle = lines.size() / 2;
    for (int i = 0; i < 6; ++i) {
        lines[middle] += QStringLiteral(" word%1").arg(i);
        shared.sent(lines.join(u'\n'));
    }
    QStringList incoming = lines;
    incoming[middle + 1] += QStringLiteral(" theirs");
    const QString in = incoming.join(u'\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(shared.baseFor(in));
}
BENCHMARK(BM_SharedTextsBase)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
