// The dashboard, the task board and the calendar over notes spread over two years, 12 categories and 5
// devices, at 10,000 notes unless told (--notes=N or TAVRIX_BENCH_NOTES; one size per process, so the
// memory figures are the size's own): the memory each page takes while open, recomputing the dashboard's
// figures after one note changes, each page's first frame, frame times while the dashboard and the board
// scroll, and moving the calendar by a month. Frame times are the gaps between frameSwapped signals while a
// view moves a fixed step every frame.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/bench_overview_page --notes=20000 --benchmark_counters_tabular=true
// bench/bench_pages.sh runs it at 2,000, 20,000 and 100,000 notes.
#include "cache/notes_cache.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "ui/board/board_model.h"
#include "ui/calendar/calendar_model.h"
#include "ui/dashboard/dashboard_model.h"

#include "bench_support.h"
#include "dev_server.h"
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

#include <algorithm>
#include <type_traits>

#include "frame_bench.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

using frame_bench::scrollFrames;
using frame_bench::settle;
using frame_bench::waitForFrame;

namespace {

int g_notes = 10000;

// The pages measured, by benchmark argument.
const char *const kPages[] = {"DashboardPage", "KanbanPage", "CalendarPage"};
const char *const kPageKeys[] = {"dashboard", "board", "calendar"};

const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property string pageName
    width: 1280
    height: 800
    visible: true
    Loader {
        objectName: "loader"
        anchors.fill: parent
        source: "qrc:/qt/qml/TavrixNotes/" + pageName + ".qml"
        onLoaded: item.notesController = controller
    }
}
)";

// Notes created over two years (due dates on every fifth, around now), 12 categories (the built-in ones and
// one of the user's), 5 device names; loaded as the app does at start, categories from the stand-in server.
// The store is written before the memory measurements start.
struct Fixture
{
    bench::TempProfileStore profile;
    ApiService api;
    test::DevServer server;
    std::unique_ptr<NotesController> notes;
    QQmlEngine engine;
    qint64 rssBeforeNotes = 0;  // Qt, the pages' types and each page shown once without notes
    qint64 rssHydrated = 0;
    qint64 emptyPage[std::size(kPages)] = {};  // the growth while each page is open without notes

    Fixture()
    {
        {
            const DateTime now = DateTime::nowUtc();
            QList<Note> samples = test::sampleNotes(g_notes, now);
            bench::lengthenContents(samples);
            const QStringList categories{"personal", "work", "ideas", "todo", "shopping", "travel",
                                         "health", "study", "voice", "smart", "history", "cat-user"};
            const char *const devices[] = {"Work laptop", "Home desktop", "Phone", "Tablet", "Studio"};
            const qint64 twoYearsUs = 730LL * 24 * 3600 * 1000 * 1000;
            for (int i = 0; i < samples.size(); ++i) {
                Note &n = samples[i];
                n.createdAt = now.addMicroseconds(-twoYearsUs * i / g_notes);
                n.categoryId = categories.at(i % categories.size());
                n.deviceName = QString::fromLatin1(devices[i % 5]);
                if (i % 5 == 0) {
                    n.dueDate = now.addMicroseconds(3600LL * 1000 * 1000 * ((i * 37) % 2000 - 1000));
                    n.isReminderSet = i % 10 == 0;
                }
            }
            NotesCache::writeNotes(samples);
        }
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        bool serving = false;
        if (server.start()) {
            const auto account = server.createUser(QStringLiteral("bench"));
            server.request("POST", QStringLiteral("/categories"),
                           QCborMap{{QStringLiteral("name"), QStringLiteral("Recipes")},
                                    {QStringLiteral("icon"), QStringLiteral("home")},
                                    {QStringLiteral("color"), QStringLiteral("#f97316")}},
                           test::DevServer::auth(account));
            api.setBaseUrl(server.baseUrl());
            api.setToken(account.token);
            serving = true;
        }
        bench::startMemoryFromHere();
        // The pages' types loaded, the categories' request made and each page shown once without notes (what
        // its window takes then is subtracted below), so the growth measured is the notes' own.
        {
            NotesController empty(&api, nullptr);
            if (serving)
                QCoro::waitFor(empty.loadCategories());
            for (size_t i = 0; i < std::size(kPages); ++i) {
                bench::releaseFreedHeap();
                const qint64 before = bench::memoryBytes("VmRSS:");
                std::unique_ptr<QQuickWindow> window = open(&empty, QString::fromLatin1(kPages[i]));
                if (window && waitForFrame(window.get())) {
                    settle(1200);
                    emptyPage[i] = bench::memoryBytes("VmRSS:") - before;
                }
                window.reset();
                settle(100);
            }
        }
        bench::releaseFreedHeap();
        rssBeforeNotes = bench::memoryBytes("VmRSS:");
        notes = std::make_unique<NotesController>(&api, nullptr);
        QCoro::waitFor(notes->hydrateFromCache());
        // The search's copies are prepared in steps after hydrating: they belong to the controller's share.
        settle(2000 + g_notes / 20);
        rssHydrated = bench::memoryBytes("VmRSS:");
        if (serving)
            QCoro::waitFor(notes->loadCategories());
    }

    std::unique_ptr<QQuickWindow> open(const QString &page) { return open(notes.get(), page); }
    std::unique_ptr<QQuickWindow> open(NotesController *controller, const QString &page)
    {
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)},
             {QStringLiteral("pageName"), page}});
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(root));
    }
};

Fixture *g_fixture = nullptr;

// What each page holds in memory while open (its model and first screen; what it takes without notes left
// out), per note, besides the controller's list; the peak with each page open in turn.
void BM_Memory(benchmark::State &state)
{
    const double n = g_notes;
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(kPages); ++i) {
            bench::releaseFreedHeap();
            const qint64 before = bench::memoryBytes("VmRSS:");
            std::unique_ptr<QQuickWindow> window = g_fixture->open(QString::fromLatin1(kPages[i]));
            if (!window || !waitForFrame(window.get())) {
                state.SkipWithError("no frame");
                return;
            }
            settle(1200);
            const qint64 rss = bench::memoryBytes("VmRSS:");
            state.counters[std::string(kPageKeys[i]) + "_B_per_note"] = double(rss - before - g_fixture->emptyPage[i]) / n;
            window.reset();
            settle(100);
        }
    }
    state.counters["notes"] = n;
    state.counters["controller_B_per_note"] = double(g_fixture->rssHydrated - g_fixture->rssBeforeNotes) / n;
    state.counters["peak_MiB"] = bench::mib(bench::memoryBytes("VmHWM:"));
}

QQuickItem *find(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

// One note changes (its pin, outside the timing); then the model's pass over the notes, which the
// controller's notification runs while its page is open.
template<typename Model>
void recomputeAfterPin(benchmark::State &state, Model &model)
{
    model.setController(g_fixture->notes.get());
    if constexpr (std::is_same_v<Model, DashboardModel>)
        while (model.computing())  // its first pass, in the background
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 id = g_fixture->notes->allNotes().at(g_notes / 2).id;
    for (auto _ : state) {
        state.PauseTiming();
        g_fixture->notes->togglePin(id);
        state.ResumeTiming();
        model.recompute();
    }
}

// Every figure of the dashboard.
void BM_DashboardRecompute(benchmark::State &state)
{
    DashboardModel model;
    recomputeAfterPin(state, model);
    state.counters["notes"] = model.totalNotes();
}

// The whole change as the user makes it: the controller pins the note (and writes its store), then the
// dashboard recomputes in its notification.
void BM_PinAndRecompute(benchmark::State &state)
{
    DashboardModel model;
    model.setController(g_fixture->notes.get());
    while (model.computing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 id = g_fixture->notes->allNotes().at(g_notes / 2).id;
    for (auto _ : state)
        g_fixture->notes->togglePin(id);
}

void BM_BoardRecompute(benchmark::State &state)
{
    BoardModel model;
    recomputeAfterPin(state, model);
    state.counters["columns"] = model.count();
}

void BM_CalendarRecompute(benchmark::State &state)
{
    CalendarModel model;
    recomputeAfterPin(state, model);
}

// From creating a page (range 0: the dashboard, 1 the board, 2 the calendar) to its first frame. For the
// dashboard also the time to the frame with its figures (its first pass may run in the background) and the
// longest frame gap meanwhile.
void BM_OpenPage(benchmark::State &state)
{
    const QString page = QString::fromLatin1(kPages[state.range(0)]);
    state.SetLabel(page.toStdString());
    double figuresMs = 0, longestGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickWindow> window = g_fixture->open(page);
        if (!window || !waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (auto *model = window->findChild<DashboardModel *>()) {
            QElapsedTimer gap;
            gap.start();
            while (model->computing()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                longestGapMs = std::max(longestGapMs, gap.nsecsElapsed() / 1e6);
                gap.restart();
            }
            waitForFrame(window.get());
            figuresMs = std::max(figuresMs, timer.nsecsElapsed() / 1e6);
            state.counters["figures_max_ms"] = figuresMs;
            state.counters["longest_turn_ms"] = longestGapMs;  // of the event loop while the pass ran
        }
        window.reset();
        settle(50);
    }
}

void BM_ScrollDashboard(benchmark::State &state)
{
    std::unique_ptr<QQuickWindow> window = g_fixture->open(QStringLiteral("DashboardPage"));
    if (!window || !waitForFrame(window.get())) {
        state.SkipWithError("no frame");
        return;
    }
    settle(1200);
    QQuickItem *flick = find(window->contentItem(), QStringLiteral("dashboardFlick"));
    if (!flick) {
        state.SkipWithError("no dashboard");
        return;
    }
    const qreal limit = flick->property("contentHeight").toReal() - flick->height();
    scrollFrames(state, window.get(), flick, "contentY", 30, 300, limit);
}

// The board sideways (range 0) and its first column's cards down (range 1).
void BM_ScrollBoard(benchmark::State &state)
{
    std::unique_ptr<QQuickWindow> window = g_fixture->open(QStringLiteral("KanbanPage"));
    if (!window || !waitForFrame(window.get())) {
        state.SkipWithError("no frame");
        return;
    }
    settle(500);
    QQuickItem *columns = find(window->contentItem(), QStringLiteral("boardColumns"));
    QQuickItem *cards = find(window->contentItem(), QStringLiteral("boardCards"));
    if (!columns || !cards) {
        state.SkipWithError("no board");
        return;
    }
    // The first column's delegate goes away once the board has scrolled past it.
    state.counters["columns"] = columns->property("count").toReal();
    state.counters["cards"] = cards->property("count").toReal();
    if (state.range(0) == 0) {
        const qreal limit = columns->property("contentWidth").toReal() - columns->width();
        scrollFrames(state, window.get(), columns, "contentX", 40, 300, limit);
        state.SetLabel("sideways");
    } else {
        const qreal limit = cards->property("contentHeight").toReal() - cards->height();
        scrollFrames(state, window.get(), cards, "contentY", 60, 300, limit);
        state.SetLabel("down a column");
    }
}

// The calendar one month on, until the frame that shows it.
void BM_CalendarNextMonth(benchmark::State &state)
{
    std::unique_ptr<QQuickWindow> window = g_fixture->open(QStringLiteral("CalendarPage"));
    if (!window || !waitForFrame(window.get())) {
        state.SkipWithError("no frame");
        return;
    }
    settle(300);
    QQuickItem *loader = find(window->contentItem(), QStringLiteral("loader"));
    QObject *page = loader ? loader->property("item").value<QObject *>() : nullptr;
    auto *calendar = page ? qobject_cast<CalendarModel *>(page->property("calendar").value<QObject *>()) : nullptr;
    if (!calendar) {
        state.SkipWithError("no calendar");
        return;
    }
    int step = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (step > 0 ? !calendar->canGoNext() : !calendar->canGoPrevious())
            step = -step;
        step > 0 ? calendar->next() : calendar->previous();
        window->update();
        if (!waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DashboardRecompute)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PinAndRecompute)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_BoardRecompute)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CalendarRecompute)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenPage)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollBoard)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CalendarNextMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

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
