// The notes page in a real window, at 5,000 notes unless told (--notes=N or TAVRIX_BENCH_NOTES; one size
// per process, so the memory figures are the size's own): the memory the notes take in the controller and
// with the page open, the time to the page's first frame, frame times while the list and the grid scroll,
// and the time from a search keystroke to its frame. Frame times are the gaps between the scene graph's frameSwapped signals while the view moves a
// fixed step every frame. The renderer is the one the application chooses (Qt Quick's software renderer
// without a GPU render node; QSG_RHI_BACKEND=opengl forces OpenGL).
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/bench_notes_page --notes=20000 --benchmark_counters_tabular=true
// bench/bench_pages.sh runs it at 2,000, 20,000 and 100,000 notes.
#include "cache/notes_cache.h"
#include "services/api_service.h"
#include "state/note_search.h"
#include "state/notes_controller.h"
#include "state/view_preferences_controller.h"

#include "bench_support.h"
#include "sample_notes.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include "frame_bench.h"

#include <algorithm>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

using frame_bench::scrollFrames;
using frame_bench::settle;
using frame_bench::waitForFrame;

namespace {

int g_notes = 5000;

const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property QtObject preferences
    width: 1280
    height: 800
    visible: true
    NotesPage {
        objectName: "page"
        anchors.fill: parent
        notesController: controller
        viewPreferences: preferences
        apiStatus: "online"
    }
}
)";

// Sample notes in a temporary store (created over the last two years, newest first; every seventh pinned,
// every fourth a favourite), loaded into a controller as the app does at start. The store is written before
// the memory measurements start.
struct Fixture
{
    bench::TempProfileStore profile;
    ApiService api;
    std::unique_ptr<NotesController> notes;
    ViewPreferencesController preferences{false};
    QQmlEngine engine;
    qint64 rssBeforeNotes = 0;  // Qt, the page's types and an empty page shown once
    qint64 rssHydrated = 0;
    qint64 emptyPage = 0;  // the growth while the page is open without notes

    Fixture()
    {
        {
            const DateTime now = DateTime::nowUtc();
            QList<Note> samples = test::sampleNotes(g_notes, now);
            bench::lengthenContents(samples);
            const qint64 twoYearsUs = 730LL * 24 * 3600 * 1000 * 1000;
            for (int i = 0; i < samples.size(); ++i)
                samples[i].createdAt = now.addMicroseconds(-60LL * 1000 * 1000 - twoYearsUs * i / g_notes);
            NotesCache::writeNotes(samples);
            IdSet pinned, favorites;
            for (int i = 0; i < samples.size(); i += 7)
                pinned << samples.at(i).id;
            for (int i = 1; i < samples.size(); i += 4)
                favorites << samples.at(i).id;
            NotesCache::writePinnedIds(pinned);
            NotesCache::writeFavoriteIds(favorites);
            // The store's search index as the program's background steps leave it (about a minute at
            // 100,000 notes), so the search below is that of a later start.
            NoteSearch index;
            index.setIndexed(true);
            index.follow(samples);
            index.writeIndex();
        }
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        bench::startMemoryFromHere();
        // The page's types loaded and the page shown once without notes (what its window takes then is
        // subtracted below), so the growth measured is the notes' own.
        {
            NotesController empty(&api, nullptr);
            const qint64 before = bench::memoryBytes("VmRSS:");
            std::unique_ptr<QQuickWindow> window = open(&empty, false);
            if (window && waitForFrame(window.get())) {
                settle(1200);
                emptyPage = bench::memoryBytes("VmRSS:") - before;
            }
        }
        settle(100);
        bench::releaseFreedHeap();
        rssBeforeNotes = bench::memoryBytes("VmRSS:");
        notes = std::make_unique<NotesController>(&api, nullptr);
        QCoro::waitFor(notes->hydrateFromCache());
        // The search's copies are prepared in steps after hydrating: they belong to the controller's share.
        settle(2000 + g_notes / 20);
        rssHydrated = bench::memoryBytes("VmRSS:");
    }

    // The page in a shown window; null when it could not be created.
    std::unique_ptr<QQuickWindow> open(bool grid) { return open(notes.get(), grid); }
    std::unique_ptr<QQuickWindow> open(NotesController *controller, bool grid)
    {
        preferences.chooseGrid(grid);
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)},
             {QStringLiteral("preferences"), QVariant::fromValue<QObject *>(&preferences)}});
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(root));
    }
};

Fixture *g_fixture = nullptr;

// What the notes hold in memory: the controller's list after hydrating, then the page open on it (its three
// list models and the first screen of cards; what the page takes without notes left out), per note; the
// resident size and the peak with the page open.
void BM_Memory(benchmark::State &state)
{
    qint64 rssPage = 0;
    for (auto _ : state) {
        std::unique_ptr<QQuickWindow> window = g_fixture->open(false);
        if (!window || !waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        settle(1200);
        rssPage = bench::memoryBytes("VmRSS:");
    }
    const double n = g_notes;
    state.counters["notes"] = n;
    state.counters["controller_B_per_note"] = double(g_fixture->rssHydrated - g_fixture->rssBeforeNotes) / n;
    state.counters["page_B_per_note"] = double(rssPage - g_fixture->rssHydrated - g_fixture->emptyPage) / n;
    state.counters["rss_MiB"] = bench::mib(rssPage);
    state.counters["peak_MiB"] = bench::mib(bench::memoryBytes("VmHWM:"));
}

// From creating the page to its first frame on screen.
void BM_OpenNotesPage(benchmark::State &state)
{
    const bool grid = state.range(0) == 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickWindow> window = g_fixture->open(grid);
        if (!window || !waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        window.reset();
        settle(50);
    }
    state.SetLabel(grid ? "grid" : "list");
}

// Scrolls the view a fixed step on every frame, from the top, and records the gaps between frames.
void BM_ScrollNotes(benchmark::State &state)
{
    const bool grid = state.range(0) == 1;
    const int frames = 600;
    const qreal step = 60;  // px per frame: 3,600 px/s at 60 frames a second
    std::unique_ptr<QQuickWindow> window = g_fixture->open(grid);
    if (!window || !waitForFrame(window.get())) {
        state.SkipWithError("no frame");
        return;
    }
    // Past the entrance animations of the first screen.
    settle(1200);
    auto *page = window->findChild<QQuickItem *>(QStringLiteral("page"));
    auto *view = page ? qvariant_cast<QQuickItem *>(page->property("notesView")) : nullptr;
    if (!view || view->property("count").toInt() != g_notes) {
        state.SkipWithError("the view does not hold every note");
        return;
    }

    scrollFrames(state, window.get(), view, "contentY", step, frames);
    state.counters["scrolled_px"] = view->property("contentY").toReal();
    state.SetLabel(grid ? "grid" : "list");
}

// Typing into the search: from each keystroke (the controller's query set, as the search field does) to
// the next frame on screen, the list narrowed or widened. Words typed letter by letter, the field cleared
// between them; the first keystroke is the first search since the notes were loaded. Counters: the first, the
// longest first key of a later word (after clearing) and the longest clearing.
void BM_SearchKeystroke(benchmark::State &state)
{
    std::unique_ptr<QQuickWindow> window = g_fixture->open(false);
    if (!window || !waitForFrame(window.get())) {
        state.SkipWithError("no frame");
        return;
    }
    settle(1200);
    NotesController &notes = *g_fixture->notes;
    QStringList typed;
    for (const QString word : {QStringLiteral("report"), QStringLiteral("trip"), QStringLiteral("bills"),
                               QStringLiteral("lentil")}) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            typed << word.left(n);
        typed << QString();
    }
    double firstMs = 0, maxMs = 0, totalMs = 0, afterClearMs = 0, clearMs = 0, setMs = 0;
    int keystrokes = 0;
    if (std::getenv("TAVRIX_BENCH_MARK")) {  // for a profiler attached from here
        std::fprintf(stderr, "searching\n");
        settle(1500);
    }
    for (auto _ : state) {
        for (const QString &query : std::as_const(typed)) {
            QElapsedTimer timer;
            timer.start();
            notes.setQuery(query);
            setMs += timer.nsecsElapsed() / 1e6;
            if (!waitForFrame(window.get())) {
                state.SkipWithError("no frame after a keystroke");
                return;
            }
            const double ms = timer.nsecsElapsed() / 1e6;
            if (keystrokes == 0)
                firstMs = ms;
            else if (query.isEmpty())
                clearMs = std::max(clearMs, ms);
            else if (query.size() == 1)
                afterClearMs = std::max(afterClearMs, ms);
            maxMs = std::max(maxMs, ms);
            totalMs += ms;
            ++keystrokes;
            settle(30);  // a typist's pace
        }
        state.SetIterationTime(totalMs / 1e3 / keystrokes);
    }
    notes.setQuery(QString());
    state.counters["first_ms"] = firstMs;
    state.counters["after_clear_max_ms"] = afterClearMs;  // the first key of each later word
    state.counters["clear_max_ms"] = clearMs;
    state.counters["set_mean_ms"] = setMs / keystrokes;  // the controller and the models, before the view's frame
    state.counters["max_ms"] = maxMs;
    state.counters["mean_ms"] = totalMs / keystrokes;
    state.counters["keystrokes"] = keystrokes;
}

} // namespace

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenNotesPage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollNotes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    g_notes = bench::notesArgument(argc, argv, g_notes);
    QGuiApplication app(argc, argv);
    frame_bench::prepareQuickApp();
    Fixture fixture;
    g_fixture = &fixture;
    frame_bench::runBenchmarks(argc, argv);
    std::printf("notes %d: peak memory (VmHWM) over the whole run after the store was written: %.1f MiB\n", g_notes,
                bench::mib(bench::memoryBytes("VmHWM:")));
    g_fixture = nullptr;
    return 0;
}
