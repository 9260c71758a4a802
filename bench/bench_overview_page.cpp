// The dashboard, the task board and the calendar over 10,000 notes spread over two years, 12 categories
// and 5 devices: recomputing the dashboard's figures after one note changes, the dashboard's first frame,
// frame times while the dashboard and the board scroll, and moving the calendar by a month. Frame times
// are the gaps between frameSwapped signals while a view moves a fixed step every frame.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/bench_overview_page --benchmark_counters_tabular=true
#include "app_fonts.h"
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"
#include "platform/render_backend.h"
#include "platform/run_config.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "ui/calendar/calendar_model.h"
#include "ui/dashboard/dashboard_model.h"

#include "dev_server.h"
#include "sample_notes.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include "frame_bench.h"

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

using frame_bench::scrollFrames;
using frame_bench::settle;
using frame_bench::waitForFrame;

namespace {

constexpr int kNotes = 10000;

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

// 10,000 notes created over two years (due dates on every fifth, around now), 12 categories (the built-in
// ones and one of the user's), 5 device names; loaded as the app does at start, categories from the
// stand-in server.
struct Fixture
{
    QTemporaryDir dir;
    ApiService api;
    test::DevServer server;
    std::unique_ptr<NotesController> notes;
    QQmlEngine engine;

    Fixture()
    {
        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
        const DateTime now = DateTime::nowUtc();
        QList<Note> samples = test::sampleNotes(kNotes, now);
        const QStringList categories{"personal", "work", "ideas", "todo", "shopping", "travel",
                                     "health", "study", "voice", "smart", "history", "cat-user"};
        const char *const devices[] = {"Work laptop", "Home desktop", "Phone", "Tablet", "Studio"};
        const qint64 twoYearsUs = 730LL * 24 * 3600 * 1000 * 1000;
        for (int i = 0; i < samples.size(); ++i) {
            Note &n = samples[i];
            n.createdAt = now.addMicroseconds(-twoYearsUs * i / kNotes);
            n.categoryId = categories.at(i % categories.size());
            n.deviceName = QString::fromLatin1(devices[i % 5]);
            if (i % 5 == 0) {
                n.dueDate = now.addMicroseconds(3600LL * 1000 * 1000 * ((i * 37) % 2000 - 1000));
                n.isReminderSet = i % 10 == 0;
            }
        }
        NotesCache::writeNotes(samples);
        notes = std::make_unique<NotesController>(&api, nullptr);
        QCoro::waitFor(notes->hydrateFromCache());
        if (server.start()) {
            const auto account = server.createUser(QStringLiteral("bench"));
            server.request("POST", QStringLiteral("/categories"),
                           QCborMap{{QStringLiteral("name"), QStringLiteral("Recipes")},
                                    {QStringLiteral("icon"), QStringLiteral("home")},
                                    {QStringLiteral("color"), QStringLiteral("#f97316")}},
                           test::DevServer::auth(account));
            api.setBaseUrl(server.baseUrl());
            api.setToken(account.token);
            QCoro::waitFor(notes->loadCategories());
        }
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    std::unique_ptr<QQuickWindow> open(const QString &page)
    {
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(notes.get())},
             {QStringLiteral("pageName"), page}});
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(root));
    }
};

Fixture *g_fixture = nullptr;

QQuickItem *find(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

// One note changes (its pin, outside the timing); then the pass over the notes that the controller's
// notification runs: every figure of the dashboard.
void BM_DashboardRecompute(benchmark::State &state)
{
    DashboardModel model;
    model.setController(g_fixture->notes.get());
    const qint64 id = g_fixture->notes->allNotes().at(kNotes / 2).id;
    for (auto _ : state) {
        state.PauseTiming();
        g_fixture->notes->togglePin(id);
        state.ResumeTiming();
        model.recompute();
    }
    state.counters["notes"] = model.totalNotes();
}

// The whole change as the user makes it: the controller pins the note (and writes its store), then the
// dashboard recomputes in its notification.
void BM_PinAndRecompute(benchmark::State &state)
{
    DashboardModel model;
    model.setController(g_fixture->notes.get());
    const qint64 id = g_fixture->notes->allNotes().at(kNotes / 2).id;
    for (auto _ : state)
        g_fixture->notes->togglePin(id);
}

// From creating the dashboard to its first frame.
void BM_OpenDashboard(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickWindow> window = g_fixture->open(QStringLiteral("DashboardPage"));
        if (!window || !waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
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

// The board sideways (range 0) and a column of 833 cards down (range 1).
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

BENCHMARK(BM_DashboardRecompute)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PinAndRecompute)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_OpenDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollBoard)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CalendarNextMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (tavrix::preferSoftwareRenderer())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tavrix::loadAppFonts();
    Fixture fixture;
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture = nullptr;
    return 0;
}
