// One change through the notes controller with the notes page's three list models following it (Visible,
// Pinned, Favorites) at 2,000, 20,000 and 100,000 notes: a note edited and a new note (both as the hub brings
// them: no server round trip in the figure), and a pin. range(1): 0 the controller alone (its store write
// included), 1 with the three models. Notes as bench_support's, 2% of them pinned, 5% favourites.
// BM_ListRowsRefresh: a full refresh's listing (200 of the realistic corpus, bench/corpus.h: 3 edited
// elsewhere, 1 deleted, 3 new) merged and told to the three models, each with the first 40 rows read as a
// view does, in a fresh controller each time (so each is the first listing of a run): the longest stall of
// the event loop from the listing until it is idle again (bench/stall_meter.h), and the listing's own call.
#include "cache/notes_cache.h"
#include "services/api_service.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"
#include "ui/notes/note_list_model.h"

#include "bench_support.h"
#include "corpus.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using namespace tavrix;

namespace {

// Nothing listens there: the hub's connection and the categories' request fail, and nothing else is sent.
const QString nowhere = QStringLiteral("http://127.0.0.1:9");

struct NotesPage
{
    bench::TempProfileStore profile;
    ApiService api;
    SyncService hub{nowhere};
    NotesController notes{&api, &hub};
    std::vector<std::unique_ptr<NoteListModel>> models;
    QList<Note> held;

    NotesPage(int count, bool withModels)
    {
        held = bench::makeStoreNotes(count);
        NotesCache::writeNotes(held);
        IdSet pinned, favorites;
        for (int i = 0; i < count; i += 50)
            pinned << held[i].id;
        for (int i = 0; i < count; i += 20)
            favorites << held[i].id;
        NotesCache::writePinnedIds(pinned);
        NotesCache::writeFavoriteIds(favorites);
        api.setBaseUrl(nowhere);
        QCoro::waitFor(notes.hydrateFromCache());
        notes.setupSync(QStringLiteral("token"));  // the hub's events reach the controller
        QCoreApplication::processEvents();
        if (!withModels)
            return;
        for (const auto collection : {NoteListModel::Visible, NoteListModel::Pinned, NoteListModel::Favorites}) {
            auto model = std::make_unique<NoteListModel>();
            model->setCollection(collection);
            model->setController(&notes);
            models.push_back(std::move(model));
        }
    }
    // A note in the middle of the list, pinned and a favourite: its rows are in all three models.
    const Note &middle() const { return held[held.size() / 200 * 100]; }
    void check(int count) const
    {
        if (!models.empty() && models.front()->count() != count)
            qFatal("the visible list has %d rows, not %d", models.front()->count(), count);
    }
};

void BM_ListRowsEdit(benchmark::State &state)
{
    NotesPage page(int(state.range(0)), state.range(1) == 1);
    Note note = page.middle();
    for (auto _ : state) {
        note.content = note.content.toString() + QLatin1Char('x');
        emit page.hub.noteUpdated(note);
    }
    page.check(int(state.range(0)));
}

void BM_ListRowsPin(benchmark::State &state)
{
    NotesPage page(int(state.range(0)), state.range(1) == 1);
    const qint64 id = page.middle().id + 1;  // not pinned: in and out of the pinned list
    for (auto _ : state)
        page.notes.togglePin(id);
    page.check(int(state.range(0)));
}

void BM_ListRowsNewNote(benchmark::State &state)
{
    NotesPage page(int(state.range(0)), state.range(1) == 1);
    Note note = page.middle();
    qint64 id = 10'000'000;
    for (auto _ : state) {
        note.id = ++id;
        emit page.hub.noteUpdated(note);
    }
    page.check(int(state.range(0) + state.iterations()));
}

void BM_ListRowsRefresh(benchmark::State &state)
{
    const int count = int(state.range(0));
    bench::TempProfileStore profile;
    const QList<Note> corpus = bench::corpusNotes(count, DateTime::nowUtc());
    NotesCache::writeNotes(corpus);
    IdSet pinned, favorites;
    for (int i = 0; i < count; i += 50)
        pinned << corpus[i].id;
    for (int i = 0; i < count; i += 20)
        favorites << corpus[i].id;
    NotesCache::writePinnedIds(pinned);
    NotesCache::writeFavoriteIds(favorites);
    QList<Note> listing = corpus.mid(0, ApiService::kNotesListLimit - 2);
    for (int k = 0; k < 3; ++k)
        listing[10 + k * 37].content = listing[10 + k * 37].content.toString() + QStringLiteral("\nEdited elsewhere.");
    listing.removeAt(120);
    for (int k = 1; k <= 3; ++k) {
        Note n = corpus[k];
        n.id = corpus.first().id + k;
        n.title = QStringLiteral("New elsewhere %1").arg(k);
        listing.prepend(n);
    }
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto notes = std::make_unique<NotesController>(nullptr, nullptr);
        QCoro::waitFor(notes->hydrateFromCache());
        std::vector<std::unique_ptr<NoteListModel>> models;
        if (state.range(1) == 1)
            for (const auto collection : {NoteListModel::Visible, NoteListModel::Pinned, NoteListModel::Favorites}) {
                models.push_back(std::make_unique<NoteListModel>());
                models.back()->setCollection(collection);
                models.back()->setController(notes.get());
            }
        const auto readRows = [&] {
            for (const auto &model : models)
                for (int row = 0; row < std::min(40, model->rowCount()); ++row)
                    benchmark::DoNotOptimize(model->data(model->index(row), NoteListModel::TitleRole));
        };
        bench::measureStall(readRows, 2000 + count / 20);  // the search copies made
        const qint64 pin = notes->allNotes().last().id;
        const bench::Stall stall = bench::measureStall(
            [&] {
                notes->applyListing(listing, std::numeric_limits<quint64>::max());
                // The refresh's notice: a pin and its undo carry the listing's change to the models.
                notes->togglePin(pin);
                notes->togglePin(pin);
                readRows();
            },
            1000 + count / 50);
        longest = std::max(longest, stall.longestMs);
        state.SetIterationTime(stall.workMs / 1e3);
        if (!models.empty() && models.front()->count() != int(notes->notes().size()))
            qFatal("the visible list has %d rows, not %d", models.front()->count(), int(notes->notes().size()));
        models.clear();
        notes.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tavrix.*=false"));  // the hub's failed connection
    // Fewer turns at 100,000 notes, where a change that compares whole lists costs a good part of a second.
    for (const auto &[name, run] : {std::pair{"BM_ListRowsEdit", &BM_ListRowsEdit}, std::pair{"BM_ListRowsPin", &BM_ListRowsPin},
                                    std::pair{"BM_ListRowsNewNote", &BM_ListRowsNewNote}})
        for (const int size : {2000, 20000, 100000})
            benchmark::RegisterBenchmark(name, run)
                ->ArgsProduct({{size}, {0, 1}})
                ->Iterations(size < 100000 ? 100 : 20)
                ->Unit(benchmark::kMicrosecond);
    for (const int size : {2000, 100000})
        benchmark::RegisterBenchmark("BM_ListRowsRefresh", &BM_ListRowsRefresh)
            ->ArgsProduct({{size}, {0, 1}})
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
