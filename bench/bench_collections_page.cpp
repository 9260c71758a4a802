// The archive, favourites and trash pages over 5,000 notes (2,000 archived, 1,000 favourites, 1,000 trashed)
// and the sync page over 1,000 queued operations, in a real window: the time to the first frame, and for the
// collection pages the frame times while the list and the grid scroll (the same measurement and renderer
// choice as bench_notes_page).
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/bench_collections_page --benchmark_counters_tabular=true
#include "cache/notes_cache.h"
#include "cache/sync_queue.h"
#include "cache/store_bootstrap.h"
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
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include "frame_bench.h"

#include <algorithm>
#include <memory>

// References the statically linked QML plugin. Without it the linker may leave the plugin out, and
// the TavrixNotes import in kWindow would fail.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

using frame_bench::scrollFrames;
using frame_bench::settle;
using frame_bench::waitForFrame;

namespace {

constexpr int kNotes = 5000;
constexpr int kQueued = 1000;
// Indexed together with kCounts by the first benchmark argument, so the order of both has to
// agree. The counts also have to match how Fixture divides the notes.
const char *kPages[] = {"ArchivePage", "FavoritesPage", "TrashPage"};
const int kCounts[] = {2000, 1000, 1000};

// A window whose Loader picks the page by name, so one source serves all pages. Once loaded, the
// page gets the object name "page", by which the benchmarks find it, then the controller.
// Preferences are passed on just where the page has such a property.
const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property QtObject preferences
    property string pageName
    width: 1280
    height: 800
    visible: true
    Loader {
        objectName: "loader"
        anchors.fill: parent
        source: "qrc:/qt/qml/TavrixNotes/" + pageName + ".qml"
        onLoaded: {
            item.objectName = "page"
            item.notesController = controller
            if (item.hasOwnProperty("viewPreferences"))
                item.viewPreferences = preferences
        }
    }
}
)";

// 5,000 sample notes in a temporary store: the first 2,000 archived, the next 1,000 favourites, the next
// 1,000 trashed; 1,000 failed operations in the queue.
struct Fixture
{
    // Member order matters here, as destruction runs in reverse: the QML engine goes first, then
    // the objects its pages refer to, with the controller before the ApiService it points to. The
    // folder goes last.
    QTemporaryDir dir;
    ApiService api;
    std::unique_ptr<NotesController> notes;
    ViewPreferencesController preferences{false};
    QQmlEngine engine;

    Fixture()
    {
        // Has to come before the store is initialised, so that the data lands in the temporary
        // folder.
        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
        const QList<Note> samples = test::sampleNotes(kNotes, DateTime::nowUtc());
        NotesCache::writeNotes(samples);
        IdSet archived, favorites, trashed, pinned;
        IdTextMap categories;
        for (int i = 0; i < samples.size(); ++i) {
            // Each note falls into exactly one set: index 1999 is the last archived, 2000 the
            // first favourite, 3999 the last trashed, and the remaining 1,000 are pinned.
            const qint64 id = samples.at(i).id;
            (i < 2000 ? archived : i < 3000 ? favorites : i < 4000 ? trashed : pinned) << id;
            // Every third note, across all four sets, gets a category.
            if (i % 3 == 0)
                categories.insert(id, QStringLiteral("work"));
        }
        NotesCache::writeArchivedIds(archived);
        NotesCache::writeFavoriteIds(favorites);
        NotesCache::writeTrashedIds(trashed);
        NotesCache::writePinnedIds(pinned);
        NotesCache::writeNoteCategories(categories);
        QList<SyncOp> ops;
        for (int i = 0; i < kQueued; ++i) {
            SyncOp op;
            op.type = SyncOpType::update;
            op.localId = samples.at(i).id;
            op.serverId = samples.at(i).id;
            op.title = samples.at(i).title;
            op.content = samples.at(i).content;
            // Runs from 1 to 8, so no operation is untried, in keeping with the error and attempt
            // time given to each.
            op.attempts = i % 8 + 1;
            op.lastAttemptAt = DateTime::nowUtc();
            op.lastError = QStringLiteral("Server error (503)");
            op.enqueuedAt = DateTime::nowUtc().addMicroseconds(i);
            ops << op;
        }
        SyncQueue::writeAll(ops);
        // Created after the cache and queue are filled, since hydrating reads what was stored. The
        // wait makes sure the notes are loaded before any page opens. There is no sync service,
        // hence the null.
        notes = std::make_unique<NotesController>(&api, nullptr);
        QCoro::waitFor(notes->hydrateFromCache());
        // Lets the engine find the module among the resources, in the same tree from which kWindow
        // loads its pages.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // Builds a fresh window for one page and gives it to the caller, who closes it by dropping the
    // pointer. On a QML error the message is logged and the result is null, so callers have to
    // test it.
    std::unique_ptr<QQuickWindow> open(const char *page, bool grid)
    {
        // Chosen before the page exists, so it is created in the wanted layout and doesn't switch
        // after its first frame.
        preferences.chooseGrid(grid);
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        // Initial properties are in place before the bindings are first evaluated, so the Loader
        // sees the real page name from the start. The objects are passed as QObject pointers to
        // fit the window's QtObject properties.
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(notes.get())},
             {QStringLiteral("preferences"), QVariant::fromValue<QObject *>(&preferences)},
             {QStringLiteral("pageName"), QString::fromLatin1(page)}});
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(root));
    }
};

// Points to the Fixture in main, whose store, controller and engine are shared by all benchmarks;
// each opens its own window.
Fixture *g_fixture = nullptr;

// From creating the page to its first frame; arg 0: page (0 archive, 1 favourites, 2 trash), arg 1: grid.
void BM_OpenCollectionPage(benchmark::State &state)
{
    const char *page = kPages[state.range(0)];
    const bool grid = state.range(1) == 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickWindow> window = g_fixture->open(page, grid);
        if (!window || !waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        // Taken right after the frame, so destroying the window and settling before the next turn
        // stay out of the figure.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        window.reset();
        settle(50);
    }
    state.SetLabel(QStringLiteral("%1 %2").arg(QString::fromLatin1(page), grid ? u"grid" : u"list").toStdString());
}

// Scrolls the view a fixed step on every frame and records the gaps between frames.
void BM_ScrollCollection(benchmark::State &state)
{
    const char *page = kPages[state.range(0)];
    const bool grid = state.range(1) == 1;
    const int frames = 600;
    const qreal step = 60;
    std::unique_ptr<QQuickWindow> window = g_fixture->open(page, grid);
    if (!window || !waitForFrame(window.get())) {
        state.SkipWithError("no frame");
        return;
    }
    settle(1200);
    // A page that failed to load leaves item null, and that carries over to view, so a single test
    // below covers both cases.
    auto *item = window->findChild<QQuickItem *>(QStringLiteral("page"));
    auto *view = item ? qvariant_cast<QQuickItem *>(item->property("notesView")) : nullptr;
    // Scrolling a partly filled view would give flattering frame times. The archive, for instance,
    // has to show all 2,000 rows.
    if (!view || view->property("count").toInt() != kCounts[state.range(0)]) {
        state.SkipWithError("the view does not hold the collection");
        return;
    }
    // There is no loop over the state in this function; it is handed to scrollFrames along with
    // the view and the property to move.
    scrollFrames(state, window.get(), view, "contentY", step, frames);
    state.SetLabel(QStringLiteral("%1 %2").arg(QString::fromLatin1(page), grid ? u"grid" : u"list").toStdString());
}

// The sync page over 1,000 queued operations: from creating it to the first frame that shows the cards
// (its list is read after the first frame, so the second frame with the cards is the one that counts).
void BM_OpenSyncPage(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickWindow> window = g_fixture->open("SyncPage", false);
        if (!window) {
            state.SkipWithError("no page");
            return;
        }
        auto *item = window->findChild<QQuickItem *>(QStringLiteral("page"));
        QObject *model = item ? qvariant_cast<QObject *>(item->property("model")) : nullptr;
        // Both conditions are needed: before reading begins the model might not be loading and yet
        // hold no rows. Each turn waits for a frame, which lets the read proceed, and gives up
        // past 10 s. Without a model the loop is skipped and the test below reports the failure.
        while (model && (model->property("loading").toBool() || model->property("count").toInt() != kQueued)) {
            if (!waitForFrame(window.get()) || timer.elapsed() > 10000) {
                state.SkipWithError("the list did not load");
                return;
            }
        }
        // One more frame after the count is complete, because the rows may have arrived after the
        // last one was drawn.
        if (!model || !waitForFrame(window.get())) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        window.reset();
        settle(50);
    }
}

} // namespace

// Three pages by two layouts make six runs. Manual time goes with the SetIterationTime calls;
// without it the teardown of each window would be counted too.
BENCHMARK(BM_OpenCollectionPage)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollCollection)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenSyncPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    frame_bench::prepareQuickApp();
    // Built after the application, which its QML engine and windows need, and destroyed before it.
    Fixture fixture;
    g_fixture = &fixture;
    frame_bench::runBenchmarks(argc, argv);
    g_fixture = nullptr;
    return 0;
}
