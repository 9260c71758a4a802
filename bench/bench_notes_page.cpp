// The notes page with 5,000 notes in a real window: the time to its first frame, and frame times while the
// list and the grid scroll. Frame times are the gaps between the scene graph's frameSwapped signals while
// the view moves a fixed step every frame. The renderer is the one the application chooses (Qt Quick's
// software renderer without a GPU render node; QSG_RHI_BACKEND=opengl forces OpenGL).
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/bench_notes_page --benchmark_counters_tabular=true
#include "app_fonts.h"
#include "cache/notes_cache.h"
#include "cache/store_bootstrap.h"
#include "platform/render_backend.h"
#include "platform/run_config.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "state/view_preferences_controller.h"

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

constexpr int kNotes = 5000;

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

// 5,000 sample notes in a temporary store, loaded into a controller as the app does at start.
struct Fixture
{
    QTemporaryDir dir;
    ApiService api;
    std::unique_ptr<NotesController> notes;
    ViewPreferencesController preferences{false};
    QQmlEngine engine;

    Fixture()
    {
        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
        const QList<Note> samples = test::sampleNotes(kNotes, DateTime::nowUtc());
        NotesCache::writeNotes(samples);
        IdSet pinned, favorites;
        for (int i = 0; i < samples.size(); i += 7)
            pinned << samples.at(i).id;
        for (int i = 1; i < samples.size(); i += 4)
            favorites << samples.at(i).id;
        NotesCache::writePinnedIds(pinned);
        NotesCache::writeFavoriteIds(favorites);
        notes = std::make_unique<NotesController>(&api, nullptr);
        QCoro::waitFor(notes->hydrateFromCache());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // The page in a shown window; null when it could not be created.
    std::unique_ptr<QQuickWindow> open(bool grid)
    {
        preferences.chooseGrid(grid);
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(notes.get())},
             {QStringLiteral("preferences"), QVariant::fromValue<QObject *>(&preferences)}});
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(root));
    }
};

Fixture *g_fixture = nullptr;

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
    if (!view || view->property("count").toInt() != kNotes) {
        state.SkipWithError("the view does not hold every note");
        return;
    }

    scrollFrames(state, window.get(), view, "contentY", step, frames);
    state.counters["scrolled_px"] = view->property("contentY").toReal();
    state.SetLabel(grid ? "grid" : "list");
}

} // namespace

BENCHMARK(BM_OpenNotesPage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollNotes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The renderer the application would choose on this machine.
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
