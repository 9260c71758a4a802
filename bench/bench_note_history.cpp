// Note history: recording a version with 100,000 notes and 1,000,000 versions stored (each call timed: p50,
// p99, max), the history of a note with 1,000 versions, thinning that store, and a scripted heavy writer's
// week against the cap. --versions=N (or TAVRIX_BENCH_VERSIONS) seeds fewer versions for a quick run.
#include "cache/note_history.h"
#include "cache/notes_cache.h"
#include "cache/store.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace tavrix;

namespace {

// Times in this file are in microseconds, as addMicroseconds takes them. A day is 86,400,000,000
// of them, which no longer fits 32 bits, so both constants are qint64 and carry that width into
// the products below.
constexpr qint64 kMinute = 60'000'000;
constexpr qint64 kDay = 1440 * kMinute;
// Versions saved locally are recorded under kDevice and received ones under kOther, in the seeding
// as well as in the timed calls.
const QString kDevice = QStringLiteral("TN-ABCDEF-GHJKLM-NPQR");
const QString kOther = QStringLiteral("TN-ZZZZZZ-YYYYYY-XXXX");

// Defaults that main may replace. LargeHistory reads them when it is first built, so they must
// have their final values before the benchmarks run.
int g_notes = 100'000;
int g_versions = 1'000'000;

// The list is split once, on the first call. It mixes scripts, so the texts hold characters of
// different lengths in UTF-8.
const QStringList &words()
{
    static const QStringList list = QStringLiteral(
        "the note list shows every text with its title and a short line of what changed since the last "
        "version meeting agenda budget draft review call friday monday plan milestone release notes for "
        "the team über straße größe café naïve résumé 会议 计划 日本語 メモ مرحبا اجتماع")
                                        .split(u' ');
    return list;
}

// A text of about `count` words from the list above.
QString wordsText(QRandomGenerator &random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += words()[random.bounded(int(words().size()))];
        // Every twelfth word ends a line: 50 words give four line breaks, after words 12, 24, 36
        // and 48. The text ends in a separator too, so pieces inserted elsewhere stay apart from
        // what follows them.
        text += (i % 12 == 11) ? u'\n' : u' ';
    }
    return text;
}

// Sorts its own copy, so the caller's order stays. With 20,000 values, p = 0.50 reads index
// 10,000; p = 1.0 would read index 20,000, one past the end, and is held to 19,999, the maximum.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Recent commits may still be in the write-ahead log and not yet in the main file, so both are
// added. A missing log counts as 0.
qint64 fileBytes()
{
    const QString file = QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite"));
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

// 100,000 notes, each with versions over the last 30 days (1,000,000 in all), and one note of 1,000 versions
// of about 2,000 characters.
struct LargeHistory
{
    // Declared before the history, so the temporary profile is set up first and torn down last.
    bench::TempProfileStore store;
    NoteHistory history;
    DateTime now = DateTime::nowUtc();
    qint64 longNote = 0;
    double seedSeconds = 0;

    LargeHistory()
    {
        const auto started = std::chrono::steady_clock::now();
        NotesCache::writeNotes(bench::makeStoreNotes(g_notes));
        QRandomGenerator random(42);
        // At least one version for each note, even when fewer versions than notes are asked for.
        // The defaults give 10 a note, 3 days apart.
        const int perNote = std::max(1, g_versions / g_notes);
        const qint64 spacing = 30 * kDay / perNote;
        for (int k = 0; k < perNote; ++k) {
            // One transaction for each round over all the notes; a commit for each version would
            // make the seeding far slower.
            Store::instance().queueTransaction([&] {
                for (int n = 1; n <= g_notes; ++n) {
                    // Round 0 lies 30 days back and, with 10 rounds, the last one 3 days back.
                    // Adding n gives each note in a round its own microsecond, at most 0.1 s for
                    // 100,000 notes, so the times stay in the past.
                    const DateTime at = now.addMicroseconds(-30 * kDay + k * spacing + n);
                    history.record(n, QStringLiteral("Note number %1").arg(n), wordsText(random, 50),
                                   k % 2 ? VersionSource::received : VersionSource::localSave, k % 2 ? kOther : kDevice,
                                   at);
                }
            });
        }
        // One past the ids seeded above, so BM_RecordInLargeStore, which draws from 1 to g_notes,
        // leaves this history as it is.
        longNote = g_notes + 1;
        QString text = wordsText(random, 300);
        Store::instance().queueTransaction([&] {
            for (int k = 0; k < 1000; ++k) {
                // Each version is the one before it with three words put in and eight characters
                // taken out, so neighbours differ by two small edits.
                const qsizetype at = random.bounded(int(text.size()));
                text.insert(at, wordsText(random, 3));
                text.remove(random.bounded(int(text.size()) - 10), 8);
                // 1,000 versions ten minutes apart span just under 7 days, from 20 days back to
                // about 13 days back.
                history.record(longNote, QStringLiteral("A long story"), text, VersionSource::received, kOther,
                               now.addMicroseconds(-20 * kDay + k * 10 * kMinute));
            }
        });
        seedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    // Built on the first call and shared by the large-store benchmarks, so a filtered run without
    // them skips the seeding. What one benchmark adds or removes, the next one finds.
    static LargeHistory &get()
    {
        static LargeHistory fixture;
        return fixture;
    }
};

void BM_RecordInLargeStore(benchmark::State &state)
{
    LargeHistory &large = LargeHistory::get();
    QRandomGenerator random(7);
    std::vector<double> us;
    us.reserve(size_t(state.max_iterations));
    qint64 step = 0;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int note = 1 + random.bounded(g_notes);
        const QString text = wordsText(random, 50);
        // One millisecond later on each turn and after all the seeded versions, so the recorded
        // times keep rising.
        const DateTime at = large.now.addMicroseconds(++step * 1000);
        state.ResumeTiming();
        // A clock of its own around the one call gives the percentiles; the benchmark library
        // reports only a mean, which also takes in the pausing and the bookkeeping.
        const auto started = std::chrono::steady_clock::now();
        const auto r = large.history.record(note, QStringLiteral("Note number %1").arg(note), text,
                                            step % 2 ? VersionSource::localSave : VersionSource::received,
                                            step % 2 ? kDevice : kOther, at);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
        added += r.outcome == NoteHistory::Outcome::added;
    }
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["max_us"] = percentile(us, 1.0);
    state.counters["added"] = added;
    state.counters["versions"] = double(g_versions);
    state.counters["notes"] = double(g_notes);
    state.counters["seed_s"] = large.seedSeconds;
    state.counters["file_MiB"] = bench::mib(fileBytes());
}
BENCHMARK(BM_RecordInLargeStore)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_OpenHistoryOf1000Versions(benchmark::State &state)
{
    LargeHistory &large = LargeHistory::get();
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<NoteVersion> versions = large.history.versions(large.longNote);
        count = versions.size();
        benchmark::DoNotOptimize(versions);
    }
    state.counters["versions"] = double(count);
}
BENCHMARK(BM_OpenHistoryOf1000Versions)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TextOfOneVersion(benchmark::State &state)
{
    LargeHistory &large = LargeHistory::get();
    // Needs more than 500 versions still stored, so it is registered ahead of the thinning. The
    // lookup of the id stays outside the measured loop.
    const qint64 id = large.history.versions(large.longNote).at(500).id;
    for (auto _ : state)
        benchmark::DoNotOptimize(large.history.text(id));
}
BENCHMARK(BM_TextOfOneVersion)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Thinning the large store a day later (its versions lie within 30 days: the days past the first week thin
// out, and 1,000,000 versions are over the 200 MB cap), then once more with nothing left to remove.
void BM_ThinLargeStore(benchmark::State &state)
{
    // Registered after the other users of the large store, because it removes versions they read.
    LargeHistory &large = LargeHistory::get();
    std::vector<double> ms;
    std::vector<int> removed;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        removed.push_back(large.history.thin(large.now.addMicroseconds(kDay)).removed);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["first_ms"] = ms.front();
    state.counters["first_removed"] = removed.front();
    state.counters["again_ms"] = ms.back();
    state.counters["again_removed"] = removed.back();
    state.counters["stored_MiB"] = bench::mib(large.history.storedBytes());
}
// Two iterations, so that front() is the thinning with work to do and back() the repeat at the
// same moment.
BENCHMARK(BM_ThinLargeStore)->Unit(benchmark::kMillisecond)->Iterations(2);

// A week of a heavy writer: range(0) edits a day on each of 50 notes of about 3,000 characters, in one
// working day of 8 hours at random moments, every twentieth a version received from another device; each
// note written with its version in one transaction, the history thinned at each day's end.
void BM_HeavyWriterWeek(benchmark::State &state)
{
    // 4 edits a day make 1,400 in the week, 70 of them received; 200 make 70,000, with 3,500
    // received.
    const int editsPerNote = int(state.range(0));
    for (auto _ : state) {
        bench::TempProfileStore store;
        NoteHistory history;
        QRandomGenerator random(11);
        QList<Note> notes = bench::makeStoreNotes(50);
        for (Note &n : notes)
            n.content = wordsText(random, 500);
        NotesCache::writeNotes(notes);
        // Taken once the notes are stored, so the growth reported at the end comes from the edits
        // and their history alone.
        const qint64 startBytes = fileBytes();
        const DateTime monday = DateTime::nowUtc();
        qint64 edits = 0;
        double thinMs = 0;
        for (int day = 0; day < 7; ++day) {
            struct Edit
            {
                qint64 at;
                int note;
            };
            std::vector<Edit> plan;
            // Times count from the start of the run, and work lies between hours 8 and 16 of each
            // day. On day 1 a draw of 3,600 seconds gives 24 + 8 + 1 = 33 hours.
            for (int n = 0; n < notes.size(); ++n)
                for (int e = 0; e < editsPerNote; ++e)
                    plan.push_back({day * kDay + 8 * 60 * kMinute + qint64(random.bounded(8 * 60 * 60)) * 1'000'000, n});
            // The plan was filled note by note; sorting mixes the notes and has the versions
            // recorded in order of time.
            std::sort(plan.begin(), plan.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
            for (const Edit &e : plan) {
                Note &n = notes[e.note];
                QString text = n.content;
                text.insert(random.bounded(int(text.size())), wordsText(random, 4));
                // bounded needs a positive limit, so the text must be longer than 20 characters;
                // it starts at 500 words.
                text.remove(random.bounded(int(text.size()) - 20), 15);
                n.content = text;
                const bool received = ++edits % 20 == 0;
                Store::instance().queueTransaction([&] {
                    NotesCache::writeNoteChanges({n}, {}, notes);
                    history.record(n.id, n.title, n.content,
                                   received ? VersionSource::received : VersionSource::localSave,
                                   received ? kOther : kDevice, monday.addMicroseconds(e.at));
                });
            }
            const auto started = std::chrono::steady_clock::now();
            // The day's end is 8 hours after its last possible edit. The slowest of the seven
            // thinnings is reported.
            history.thin(monday.addMicroseconds((day + 1) * kDay));
            thinMs = std::max(thinMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
        QSqlQuery &count = Store::instance().prepared(QStringLiteral("SELECT count(*) FROM note_versions"));
        count.exec();
        count.next();
        state.counters["versions_kept"] = count.value(0).toDouble();
        // The statement is a shared prepared one, so it is released once its value has been read.
        count.finish();
        state.counters["edits"] = double(edits);
        state.counters["thin_max_ms"] = thinMs;
        state.counters["history_MiB"] = bench::mib(history.storedBytes());
        state.counters["cap_MiB"] = bench::mib(history.cap());
        state.counters["file_growth_MiB"] = bench::mib(fileBytes() - startBytes);
    }
}
BENCHMARK(BM_HeavyWriterWeek)->Arg(4)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Qt's SQL drivers need an application object, so it comes before any store is opened.
    QCoreApplication app(argc, argv);
    // Read before the arguments, so --versions=N wins over the environment. Text that is not a
    // number gives 0 and leaves the value as it was.
    if (const char *env = std::getenv("TAVRIX_BENCH_VERSIONS"); env && std::atoi(env) > 0)
        g_versions = std::atoi(env);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // 11 is the length of "--versions=". A valid one is dropped and the other arguments move
        // down over it, keeping argv[0] and their order.
        if (std::strncmp(argv[i], "--versions=", 11) == 0 && std::atoi(argv[i] + 11) > 0)
            g_versions = std::atoi(argv[i] + 11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Keeps argv ending in a null pointer after the shortening.
    argv[argc] = nullptr;
    g_notes = bench::notesArgument(argc, argv, g_notes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
