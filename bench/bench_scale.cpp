// Growth with the number of notes (2,000, 10,000, 100,000 of the realistic corpus): one note's store write against the whole list's,
// a queue change in a long queue, hydrating the controller (with the memory it takes per note), and search
// keystrokes (the first of a search and the ones after it).
#include "cache/notes_cache.h"
#include "cache/search_index.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "platform/run_config.h"
#include "services/api_service.h"
#include "state/note_search.h"
#include "state/notes_controller.h"

#include "bench_support.h"
#include "corpus.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <limits>

using namespace tavrix;

namespace {

// The realistic corpus (bench/corpus.h); made anew each time, so that no benchmark's memory holds it.
QList<Note> makeNotes(int count) { return bench::corpusNotes(count, DateTime::nowUtc()); }

// What the corpus is: notes, mean characters a note, the largest note.
void BM_ScaleCorpus(benchmark::State &state)
{
    bench::CorpusStats stats;
    for (auto _ : state)
        stats = bench::corpusStats(makeNotes(int(state.range(0))));
    state.counters["mean_chars"] = double(stats.characters) / double(stats.notes);
    state.counters["total_Mchars"] = double(stats.characters) / 1e6;
    state.counters["largest_chars"] = double(stats.largest);
}
BENCHMARK(BM_ScaleCorpus)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(2000)->Arg(10000)->Arg(100000);
}

// One note edited: what every local change writes.
void BM_ScaleEditOneNote(benchmark::State &state)
{
    bench::TempProfileStore profile;
    QList<Note> notes = makeNotes(int(state.range(0)));
    NotesCache::writeNotes(notes);
    qsizetype at = 0;
    for (auto _ : state) {
        at = (at + 7919) % notes.size();
        notes[at].content = notes[at].content.toString() + QLatin1Char('x');
        NotesCache::writeNoteChanges({notes[at]}, {}, notes);
    }
}
BENCHMARK(BM_ScaleEditOneNote)->Apply(sizes)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A new note in front (an offline create, or one from the hub).
void BM_ScaleNewNote(benchmark::State &state)
{
    bench::TempProfileStore profile;
    QList<Note> notes = makeNotes(int(state.range(0)));
    NotesCache::writeNotes(notes);
    qint64 id = -1;
    for (auto _ : state) {
        Note n = notes.last();
        n.id = id--;
        notes.prepend(n);
        NotesCache::writeNoteChanges({n}, {}, notes);
    }
}
BENCHMARK(BM_ScaleNewNote)->Apply(sizes)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The whole list written (a refresh; before the rows, every change).
void BM_ScaleWholeList(benchmark::State &state)
{
    bench::TempProfileStore profile;
    const QList<Note> notes = makeNotes(int(state.range(0)));
    for (auto _ : state)
        NotesCache::writeNotes(notes);
}
BENCHMARK(BM_ScaleWholeList)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// An edit of a note not yet on the server: its queued create takes the new content, in a queue this long.
void BM_ScaleQueueEdit(benchmark::State &state)
{
    bench::TempProfileStore profile;
    QList<SyncOp> ops;
    const DateTime start = DateTime::nowUtc();
    for (int i = 0; i < state.range(0); ++i) {
        SyncOp op;
        op.type = SyncOpType::create;
        op.localId = -(i + 1);
        op.title = QStringLiteral("title");
        op.content = QStringLiteral("content ").repeated(20);
        op.enqueuedAt = start.addMicroseconds(i);
        ops.append(op);
    }
    SyncQueue::writeAll(ops);
    SyncQueue::readAll();
    qint64 target = 0;
    for (auto _ : state) {
        target = (target + 7919) % state.range(0);
        const qint64 localId = -(target + 1);
        if (state.range(1) == 0) {
            // What the controller does.
            SyncQueue::editLatest([&](const SyncOp &op) { return op.type == SyncOpType::create && op.localId == localId; },
                                  [](SyncOp op) {
                                      op.content = *op.content + QLatin1Char('x');
                                      return op;
                                  });
        } else {
            // The general read-modify-write of the whole list (it writes only the rows that differ).
            SyncQueue::update([&](QList<SyncOp> queued) {
                for (SyncOp &op : queued)
                    if (op.localId == localId)
                        op.content = *op.content + QLatin1Char('x');
                return queued;
            });
        }
    }
}
BENCHMARK(BM_ScaleQueueEdit)->ArgsProduct({{2000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond)->Iterations(20);

// The cached notes into a new controller, and the memory they take there.
void BM_ScaleHydrate(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    NotesCache::writePinnedIds({1, 2, 3});
    qint64 grown = 0;
    for (auto _ : state) {
        const qint64 before = bench::memoryBytes("VmRSS:");
        NotesController notes(nullptr, nullptr);
        QCoro::waitFor(notes.hydrateFromCache());
        grown = bench::memoryBytes("VmRSS:") - before;
        benchmark::DoNotOptimize(notes.allNotes().size());
    }
    state.counters["held_bytes_per_note"] = double(grown) / double(state.range(0));
    state.counters["peak_MiB"] = bench::mib(bench::memoryBytes("VmHWM:"));
}
BENCHMARK(BM_ScaleHydrate)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The server's newest 200 notes as a later refresh lists them: a few edited elsewhere, two new in front, one
// deleted elsewhere (the rest of the held notes are older than the listing's oldest and stay).
QList<Note> listingOf(const QList<Note> &held, int round)
{
    QList<Note> listing = held.mid(0, ApiService::kNotesListLimit - 2);
    for (int k = 0; k < 3; ++k) {
        Note &n = listing[10 + k * 37 + round];
        n.content = n.content.toString() + QStringLiteral("\nEdited elsewhere, round %1.").arg(round);
    }
    listing.removeAt(120 + round);
    const qint64 newest = held.first().id;
    for (int k = 1; k <= 3; ++k) {
        Note n = held[k];
        n.id = newest + 1000 * (round + 1) + k;
        n.title = QStringLiteral("New elsewhere %1").arg(n.id);
        listing.prepend(n);
    }
    return listing;
}

// A full refresh's work on the user-interface thread (the listing merged into the held notes, the cache
// written, the search copies brought up to date): the longest stall of the event loop from the listing's
// arrival until the loop is idle again, and the listing's own call. The network part runs off the thread.
void BM_ScaleRefresh(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    NotesController notes(nullptr, nullptr);
    QCoro::waitFor(notes.hydrateFromCache());
    bench::measureStall([] {}, 2000 + int(state.range(0)) / 20);  // the search copies made
    int round = 0;
    double longest = 0;
    for (auto _ : state) {
        const QList<Note> listing = listingOf(notes.allNotes(), round++);
        const bench::Stall stall = bench::measureStall(
            [&] { notes.applyListing(listing, std::numeric_limits<quint64>::max()); }, 1000 + int(state.range(0)) / 50);
        longest = std::max(longest, stall.longestMs);
        state.SetIterationTime(stall.workMs / 1e3);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["notes"] = double(notes.allNotes().size());
}
BENCHMARK(BM_ScaleRefresh)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Start: the cached notes into a new controller as the program's start does (RootGate), and the longest
// stall of the event loop until it is idle again (the search copies made in steps included).
void BM_ScaleStartStall(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    double longest = 0;
    for (auto _ : state) {
        NotesController notes(nullptr, nullptr);
        const bench::Stall stall = bench::measureStall(
            [&] { QCoro::waitFor(notes.hydrateFromCache()); }, 1500 + int(state.range(0)) / 20);
        longest = std::max(longest, stall.longestMs);
        state.SetIterationTime(stall.workMs / 1e3);
        benchmark::DoNotOptimize(notes.allNotes().size());
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_ScaleStartStall)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same on a store without the search index, with the event loop watched long enough for the
// controller's steps to build it (a minute at 100,000 notes; TAVRIX_BENCH_SETTLE_S seconds, 80 unless told).
void BM_ScaleIndexBuildStall(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    const int settleS = qEnvironmentVariableIsSet("TAVRIX_BENCH_SETTLE_S") ? qEnvironmentVariableIntValue("TAVRIX_BENCH_SETTLE_S") : 80;
    for (auto _ : state) {
        NotesController notes(nullptr, nullptr);
        const bench::Stall stall = bench::measureStall([&] { QCoro::waitFor(notes.hydrateFromCache()); }, settleS * 1000);
        state.SetIterationTime(stall.workMs / 1e3);
        state.counters["longest_stall_ms"] = stall.longestMs;
        state.counters["index_rows"] = double(SearchIndex::count());
    }
}
BENCHMARK(BM_ScaleIndexBuildStall)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A search typed letter by letter: range(1) 0 times the first keystroke right after hydrating (the copies
// are made then), 2 the first keystroke once the controller prepared them in the background (a few seconds
// of the event loop), 1 the later keystrokes; each the controller's visible list (`notes()`, the matching
// notes copied out). 3 times the later keystrokes' local match alone (the copies followed and the matching
// positions found, as `notes()` does before it copies), 4 the same for queries that each start anew (every
// keystroke a whole scan).
void BM_ScaleSearch(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    const int mode = int(state.range(1));
    const QStringList typed = mode == 4 ? QStringList{QStringLiteral("meeting"), QStringLiteral("会議"), QStringLiteral("travel"),
                                                      QStringLiteral("number 99"), QStringLiteral("straße")}
                                        : QStringList{QStringLiteral("s"), QStringLiteral("st"), QStringLiteral("str"),
                                                      QStringLiteral("stra"), QStringLiteral("straß")};
    qsizetype matches = 0;
    for (auto _ : state) {
        NotesController notes(nullptr, nullptr);
        notes.setTiming({.searchDelay = std::chrono::hours(1)});  // no server search
        QCoro::waitFor(notes.hydrateFromCache());
        QElapsedTimer timer;
        if (mode >= 3) {
            const QList<Note> all = notes.allNotes();
            NoteSearch search;
            search.follow(all);
            search.matchingPositions(all, typed.first().toLower());
            timer.start();
            for (qsizetype i = 1; i < typed.size(); ++i) {
                search.follow(all);
                matches = search.matchingPositions(all, typed[i].toLower()).size();
            }
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / double(typed.size() - 1));
            continue;
        }
        if (mode == 2) {
            timer.start();
            while (timer.elapsed() < 2000 + state.range(0) / 20)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        timer.start();
        notes.setQuery(typed.first());
        matches = notes.notes().size();
        double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (mode == 1) {
            timer.restart();
            for (qsizetype i = 1; i < typed.size(); ++i) {
                notes.setQuery(typed[i]);
                matches = notes.notes().size();
            }
            seconds = double(timer.nsecsElapsed()) / 1e9 / double(typed.size() - 1);
        }
        state.SetIterationTime(seconds);
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_ScaleSearch)
    ->ArgsProduct({{2000, 10000, 100000}, {0, 2, 1, 3, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The first keystroke after a full refresh brought every note anew (equal texts in new records: the
// copies compare each note again before they can answer). range(1) 0: the key right after the refresh;
// 1: once the background steps had a few seconds. Also the memory the search copies hold.
void BM_ScaleSearchAfterRefresh(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    const auto run = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    double copiesMiB = 0;
    qsizetype matches = 0;
    for (auto _ : state) {
        NotesController notes(nullptr, nullptr);
        notes.setTiming({.searchDelay = std::chrono::hours(1)});
        QCoro::waitFor(notes.hydrateFromCache());
        bench::releaseFreedHeap();
        const qint64 before = bench::memoryBytes("VmRSS:");
        run(2000 + int(state.range(0) / 20));  // the copies prepared in the background
        copiesMiB = bench::mib(bench::memoryBytes("VmRSS:") - before);
        QCoro::waitFor(notes.hydrateFromCache());  // every record new, as a refresh brings them
        if (state.range(1) == 1)
            run(2000 + int(state.range(0) / 20));
        QElapsedTimer timer;
        timer.start();
        notes.setQuery(QStringLiteral("meeting"));
        matches = notes.noteCount();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["matches"] = double(matches);
    state.counters["copies_MiB"] = copiesMiB;
}
BENCHMARK(BM_ScaleSearchAfterRefresh)
    ->ArgsProduct({{2000, 20000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The save of one large note (range(0) MB, among 2,000) as the editor's autosave makes it, with the server
// out of reach (a closed port: the change is kept on the device and queued, which is the whole local
// write): the save's time and the longest stretch of the event loop without a turn meanwhile (what a
// key typed then waits for at most).
void BM_SaveLargeNote(benchmark::State &state)
{
    bench::TempProfileStore profile;
    QList<Note> notes = makeNotes(2000);
    const QString line = QStringLiteral("Some words of a long note, one line after another.\n");
    notes[0].content = line.repeated(int(state.range(0) * 1'000'000 / line.size()));
    NotesCache::writeNotes(notes);
    ApiService api;
    api.setBaseUrl(QStringLiteral("http://127.0.0.1:9"));  // nothing listens there
    api.setToken(QStringLiteral("token"));
    NotesController controller(&api, nullptr);
    QCoro::waitFor(controller.hydrateFromCache());
    double longest = 0;
    for (auto _ : state) {
        Note edited = *controller.heldNote(notes[0].id);
        edited.content = edited.content.toString() + QLatin1Char('x');
        QElapsedTimer gap, total;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        probe.start();
        total.start();
        gap.start();
        const std::optional<Note> saved = QCoro::waitFor(controller.updateNote(edited));
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        if (!saved)
            state.SkipWithError("not saved");
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_SaveLargeNote)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A held content's conversions on the paths that meet them, for a corpus text of range(0) KiB: 0 setting it
// (a save, a note read from the cache), 1 decoding it whole (opening the note), 2 the start a list row
// shows (NoteText::previewLength code units), 3 comparing it with an equal QString (the editor's "changed?").
void BM_NoteContentConvert(benchmark::State &state)
{
    const qsizetype chars = state.range(0) * 1024;
    QString text;
    for (const Note &n : makeNotes(200))
        text += n.content.toString() + u'\n';
    while (text.size() < chars)
        text += text;
    text.truncate(chars);
    const NoteContent held(text);
    for (auto _ : state) {
        switch (state.range(1)) {
        case 0: benchmark::DoNotOptimize(NoteContent(text)); break;
        case 1: benchmark::DoNotOptimize(held.toString()); break;
        case 2: benchmark::DoNotOptimize(held.leading(3000)); break;
        case 3: benchmark::DoNotOptimize(held == text); break;
        }
    }
    state.counters["held_ratio"] = double(held.heldBytes()) / double(text.size() * 2);
}
BENCHMARK(BM_NoteContentConvert)->ArgsProduct({{1, 10, 1024, 10240}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

// The store's search index over the corpus (one run per size, figures as counters): building it whole
// (build_s), the store file it adds (file_MiB), the resident memory it leaves (rss_MiB), the matching ids of
// the queries of BM_SearchKeystroke and BM_ScaleSearch of three characters or more, typed letter by letter
// (typed_ms, the mean) and each anew (anew_ms, the mean; anew_max_ms), and one note written over its row as
// an edit does, for a corpus note (edit_ms) and a note of 1 MB (edit_1MB_ms).
void BM_ScaleSearchIndex(benchmark::State &state)
{
    bench::TempProfileStore profile;
    const QString file = QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite"));
    const auto fileBytes = [&] { return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size(); };
    const auto meanMs = [](const QStringList &queries, double *longest) {
        QElapsedTimer t;
        double total = 0;
        for (const QString &q : queries) {
            t.start();
            benchmark::DoNotOptimize(SearchIndex::matching(NoteSearch::fold(q, false)).size());
            const double ms = double(t.nsecsElapsed()) / 1e6;
            total += ms;
            if (longest)
                *longest = std::max(*longest, ms);
        }
        return total / double(queries.size());
    };
    QStringList typed;
    for (const QString &word : {QStringLiteral("report"), QStringLiteral("trip"), QStringLiteral("bills"),
                                QStringLiteral("lentil"), QStringLiteral("straße")})
        for (qsizetype n = 3; n <= word.size(); ++n)
            typed << word.first(n);
    const QStringList anew = {QStringLiteral("meeting"), QStringLiteral("travel"), QStringLiteral("number 99"),
                              QStringLiteral("straße"), QStringLiteral("報告書"), QStringLiteral("the")};
    for (auto _ : state) {
        QList<Note> notes = makeNotes(int(state.range(0)));
        const qint64 before = fileBytes();
        bench::releaseFreedHeap();
        const qint64 rss = bench::memoryBytes("VmRSS:");
        QElapsedTimer t;
        t.start();
        SearchIndex::replaceAll(notes, false);
        state.counters["build_s"] = double(t.nsecsElapsed()) / 1e9;
        QSqlQuery &checkpoint = Store::instance().prepared(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        checkpoint.exec();
        checkpoint.finish();
        state.counters["file_MiB"] = bench::mib(fileBytes() - before);
        bench::releaseFreedHeap();
        state.counters["rss_MiB"] = bench::mib(bench::memoryBytes("VmRSS:") - rss);
        state.counters["typed_ms"] = meanMs(typed, nullptr);
        double longest = 0;
        state.counters["anew_ms"] = meanMs(anew, &longest);
        state.counters["anew_max_ms"] = longest;
        Note edited = notes[notes.size() / 2];
        edited.content = edited.content.toString() + QStringLiteral(" edited");
        t.start();
        for (int i = 0; i < 20; ++i)
            SearchIndex::write({edited}, {}, false);
        state.counters["edit_ms"] = double(t.nsecsElapsed()) / 1e6 / 20;
        const QString line = QStringLiteral("Some words of a long note, one line after another.\n");
        edited.content = line.repeated(1'000'000 / line.size());
        SearchIndex::write({edited}, {}, false);
        t.start();
        edited.content = edited.content.toString() + QLatin1Char('x');
        SearchIndex::write({edited}, {}, false);
        state.counters["edit_1MB_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["matches_meeting"] = double(SearchIndex::matching(QStringLiteral("meeting")).size());
        // What an exact in-memory answer to queries of one or two characters would hold: for each distinct
        // folded character and pair of characters, the notes holding it, as a bitmap over the notes or a
        // list of 4-byte positions, whichever is smaller (short_MiB).
        QHash<quint64, qint64> notesOf;
        for (const Note &n : notes) {
            QSet<quint64> grams;
            for (const QString &text : {NoteSearch::fold(n.title, false), NoteSearch::fold(n.content, false)}) {
                const QList<uint> cps = text.toUcs4();
                for (qsizetype i = 0; i < cps.size(); ++i) {
                    grams.insert(cps[i]);
                    if (i + 1 < cps.size())
                        grams.insert(quint64(cps[i]) << 32 | cps[i + 1] | (1ULL << 63));
                }
            }
            for (quint64 g : grams)
                ++notesOf[g];
        }
        double bytes = 0;
        for (qint64 df : std::as_const(notesOf))
            bytes += double(std::min<qint64>(qint64(notes.size()) / 8, 4 * df));
        state.counters["short_grams"] = double(notesOf.size());
        state.counters["short_MiB"] = bytes / 1048576.0;
    }
}
BENCHMARK(BM_ScaleSearchIndex)->Apply(sizes)->Unit(benchmark::kSecond)->Iterations(1);

// The local match alone (NoteSearch over the held notes), range(1) 0 with its lowered copies in memory, 1
// with them in the store's index. Indexed, the index is first written whole (build_s), then a second search
// follows the same notes, as the next start does (it finds the rows by their digests). Counters: the memory
// the (second) search holds once it followed the list (search_MiB, VmRSS growth), the keystrokes of
// BM_ScaleSearch's later keys ("st" .. "straß" after "s", typed_ms), its queries each anew (anew_ms, the
// mean; anew_max_ms), BM_SearchKeystroke's words letter by letter, each word anew (keys_ms, the mean;
// keys_max_ms), and one edited note followed and asked again (edit_ms).
void BM_ScaleSearchIndexed(benchmark::State &state)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(int(state.range(0))));
    const bool indexed = state.range(1) == 1;
    const auto ms = [](const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; };
    for (auto _ : state) {
        NotesController notes(nullptr, nullptr);
        QCoro::waitFor(notes.hydrateFromCache());
        QList<Note> all = notes.allNotes();
        QElapsedTimer t;
        if (indexed) {
            // In the controller's steps: the list followed 2 million characters at a time, then the index
            // written 64 KiB at a time; the longest of each kind of step.
            NoteSearch first;
            first.setIndexed(true);
            t.start();
            double followStep = 0, writeStep = 0;
            QElapsedTimer step;
            for (bool done = false; !done;) {
                step.start();
                done = first.follow(all, 2'000'000);
                followStep = std::max(followStep, ms(step));
            }
            for (bool done = false; !done;) {
                step.start();
                done = first.writeIndex(64 * 1024);
                writeStep = std::max(writeStep, ms(step));
            }
            state.counters["build_s"] = ms(t) / 1000;
            state.counters["follow_step_max_ms"] = followStep;
            state.counters["write_step_max_ms"] = writeStep;
        }
        bench::releaseFreedHeap();
        const qint64 before = bench::memoryBytes("VmRSS:");
        NoteSearch search;
        search.setIndexed(indexed);
        t.start();
        search.follow(all);
        state.counters["follow_ms"] = ms(t);
        bench::releaseFreedHeap();
        state.counters["search_MiB"] = bench::mib(bench::memoryBytes("VmRSS:") - before);
        state.counters["copies_MiB"] = bench::mib(search.copyBytes());
        const auto ask = [&](const QString &q) {
            QElapsedTimer k;
            k.start();
            benchmark::DoNotOptimize(search.matchingPositions(all, NoteSearch::fold(q, false)).size());
            return ms(k);
        };
        double total = 0, longest = 0;
        ask(QStringLiteral("s"));
        const QStringList typed = {QStringLiteral("st"), QStringLiteral("str"), QStringLiteral("stra"), QStringLiteral("straß")};
        for (const QString &q : typed)
            total += ask(q);
        state.counters["typed_ms"] = total / double(typed.size());
        total = 0;
        const QStringList anew = {QStringLiteral("meeting"), QStringLiteral("会議"), QStringLiteral("travel"),
                                  QStringLiteral("number 99"), QStringLiteral("straße")};
        for (const QString &q : anew) {
            const double one = ask(q);
            total += one;
            longest = std::max(longest, one);
        }
        state.counters["anew_ms"] = total / double(anew.size());
        state.counters["anew_max_ms"] = longest;
        total = 0;
        longest = 0;
        int keys = 0;
        for (const QString &word : {QStringLiteral("report"), QStringLiteral("trip"), QStringLiteral("bills"), QStringLiteral("lentil")}) {
            for (qsizetype n = 1; n <= word.size(); ++n, ++keys) {
                const double one = ask(word.first(n));
                total += one;
                longest = std::max(longest, one);
            }
        }
        state.counters["keys_ms"] = total / keys;
        state.counters["keys_max_ms"] = longest;
        all[all.size() / 2].content = all[all.size() / 2].content.toString() + QStringLiteral(" edited");
        t.start();
        search.follow(all);
        ask(QStringLiteral("edited"));
        state.counters["edit_ms"] = ms(t);
    }
}
BENCHMARK(BM_ScaleSearchIndexed)->ArgsProduct({{2000, 10000, 100000}, {0, 1}})->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

// --memory=N: in this fresh process, the peak and resident memory of a controller holding N corpus notes
// (hydrated, its search copies made, then a refresh's listing applied), the corpus itself not counted.
int memoryRun(int count)
{
    bench::TempProfileStore profile;
    NotesCache::writeNotes(makeNotes(count));
    bench::startMemoryFromHere();
    const qint64 base = bench::memoryBytes("VmRSS:");
    {
        NotesController notes(nullptr, nullptr);
        QCoro::waitFor(notes.hydrateFromCache());
        const qint64 hydrated = bench::memoryBytes("VmRSS:");
        bench::measureStall([] {}, 3000 + count / 20);
        const qint64 searchReady = bench::memoryBytes("VmRSS:");
        notes.applyListing(listingOf(notes.allNotes(), 0), std::numeric_limits<quint64>::max());
        bench::measureStall([] {}, 1000 + count / 50);
        std::printf("memory at %d notes: before %.1f MiB; held after hydrating +%.1f MiB, with the search copies +%.1f MiB, "
                    "after a refresh +%.1f MiB; peak %.1f MiB (VmHWM since the corpus was written)\n",
                    count, bench::mib(base), bench::mib(hydrated - base), bench::mib(searchReady - base),
                    bench::mib(bench::memoryBytes("VmRSS:") - base), bench::mib(bench::memoryBytes("VmHWM:")));
        // The search index written by the background steps (a store file: the program's case).
        QElapsedTimer t;
        t.start();
        double longest = 0;
        // Until the rows stop growing (notes over NoteSearch::kIndexedBytes keep their copies).
        for (qsizetype rows = -1; t.elapsed() < 900'000;) {
            longest = std::max(longest, bench::measureStall([] {}, 2000).longestMs);
            const qsizetype now = SearchIndex::digests().size();
            if (now == rows)
                break;
            rows = now;
        }
        bench::releaseFreedHeap();
        std::printf("search index written by the steps after %.1f s (longest stall %.1f ms): +%.1f MiB\n",
                    double(t.elapsed()) / 1000, longest, bench::mib(bench::memoryBytes("VmRSS:") - base));
    }
    bench::releaseFreedHeap();
    // The next start: the index is there, the search keeps no copies.
    const qint64 again = bench::memoryBytes("VmRSS:");
    NotesController notes(nullptr, nullptr);
    QCoro::waitFor(notes.hydrateFromCache());
    const qint64 hydrated = bench::memoryBytes("VmRSS:");
    bench::measureStall([] {}, 3000 + count / 20);
    const qint64 searchReady = bench::memoryBytes("VmRSS:");
    notes.applyListing(listingOf(notes.allNotes(), 0), std::numeric_limits<quint64>::max());
    bench::measureStall([] {}, 1000 + count / 50);
    qsizetype held = 0, chars = 0;
    for (const Note &n : notes.allNotes()) {
        held += n.content.heldBytes();
        chars += n.content.utf16Length();
    }
    std::printf("contents: %.1f M characters held in %.1f MiB (as QString: %.1f MiB)\n", double(chars) / 1e6,
                bench::mib(held), bench::mib(chars * 2));
    std::printf("memory at %d notes: before %.1f MiB; held after hydrating +%.1f MiB, with the search copies +%.1f MiB, "
                "after a refresh +%.1f MiB; peak %.1f MiB (VmHWM since the corpus was written)\n",
                count, bench::mib(base), bench::mib(hydrated - base), bench::mib(searchReady - base),
                bench::mib(bench::memoryBytes("VmRSS:") - base), bench::mib(bench::memoryBytes("VmHWM:")));

    bench::releaseFreedHeap();
    std::printf("a later start: held after hydrating +%.1f MiB, with the search ready +%.1f MiB\n",
                bench::mib(hydrated - again), bench::mib(bench::memoryBytes("VmRSS:") - again));
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--memory=", 9) == 0)
            return memoryRun(std::atoi(argv[i] + 9));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
