// Keystroke to echo in the note editor page (the real NoteEditorPage in a window, wide layout, so the live
// preview pane is shown) for notes of 10 KB, 1 MB and 10 MB of Markdown: the time from a key event sent to
// the window until the text area holds the key and a frame was swapped. Keys are typed back to back
// (continuous typing) and after pauses (when the content reaches the session and the preview renders);
// the hand-over of a large text to the session is timed on its own. Each figure also as a ratio against the
// 10 KB note of the same run, with the load average.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/bench_editor_page
#include "bench_support.h"
#include "ui/editor/editor_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "frame_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

namespace {

const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    width: 1400
    height: 860
    visible: true
    NoteEditorPage { objectName: "page"; anchors.fill: parent }
}
)";

struct Figures
{
    double open = 0, burstMedian = 0, burstMax = 0, pausedMedian = 0, pausedMax = 0, commit = 0, journal = 0, render = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

// One key into the focused text area; the time until it holds one more character and a frame was swapped.
double echo(QQuickWindow *window, QQuickItem *area)
{
    const int before = area->property("length").toInt();
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QGuiApplication::sendEvent(window, &press);
    QGuiApplication::sendEvent(window, &release);
    if (area->property("length").toInt() != before + 1)
        return -1;
    frame_bench::waitForFrame(window);
    return clock.nsecsElapsed() / 1e6;
}

Figures measure(QQmlEngine &engine, int bytes)
{
    Figures f;
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/EditorWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return f;
    }
    window->requestActivate();
    frame_bench::waitForFrame(window.get());
    auto *page = window->findChild<QQuickItem *>(QStringLiteral("page"));
    auto *area = window->findChild<QQuickItem *>(QStringLiteral("contentArea"));
    auto *preview = window->findChild<QQuickItem *>(QStringLiteral("panePreviewText"));
    QObject *session = page->property("session").value<QObject *>();
    const QString line = QStringLiteral("Some **bold** words, a [link](https://example.org) and `code` in a line.\n");
    QString text;
    text.reserve(bytes + line.size());
    for (int i = 0; text.size() < bytes; ++i)
        text += (i % 20 == 0 ? QStringLiteral("## Heading %1\n").arg(i) : line);
    QElapsedTimer opening;
    opening.start();
    session->setProperty("content", text);
    frame_bench::waitForFrame(window.get(), 120000);
    f.open = opening.nsecsElapsed() / 1e6;
    frame_bench::settle(1500);
    frame_bench::waitForFrame(window.get());
    area->forceActiveFocus();
    area->setProperty("cursorPosition", std::getenv("TAVRIX_BENCH_EDITOR_AT_END") ? area->property("length").toInt() : 0);

    std::vector<double> burst;
    for (int i = 0; i < 40; ++i)
        burst.push_back(echo(window.get(), area));
    if (std::getenv("TAVRIX_BENCH_EDITOR_KEYS"))
        for (size_t i = 0; i < burst.size(); ++i)
            std::printf("key %zu: %.1f ms\n", i, burst[i]);
    std::vector<double> paused;
    for (int i = 0; i < 5; ++i) {
        frame_bench::settle(1500);  // the hand-over and the preview's render happen in the pause
        paused.push_back(echo(window.get(), area));
    }
    f.burstMedian = median(burst);
    f.burstMax = *std::max_element(burst.begin(), burst.end());
    f.pausedMedian = median(paused);
    f.pausedMax = *std::max_element(paused.begin(), paused.end());

    // The hand-over of the text to the session (its counts), and one render of the preview, on their own.
    echo(window.get(), area);
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(page, "commitContent");
    f.commit = clock.nsecsElapsed() / 1e6;
    // The draft journal's write of the whole text (every 2 s of typing in a large note).
    echo(window.get(), area);
    clock.restart();
    if (auto *editor = qobject_cast<tavrix::EditorSession *>(session))
        editor->writeDraftNow();
    f.journal = clock.nsecsElapsed() / 1e6;
    clock.restart();
    QMetaObject::invokeMethod(preview, "render");
    f.render = clock.nsecsElapsed() / 1e6;
    session->setProperty("content", QString());
    session->setProperty("title", QStringLiteral("x"));  // something typed: closing keeps it nowhere here
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    tavrix::bench::TempProfileStore profile;
    frame_bench::prepareQuickApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    const std::pair<const char *, int> sizes[] = {{"10 KB", 10 * 1000}, {"1 MB", 1000 * 1000}, {"10 MB", 10 * 1000 * 1000}};
    Figures base;
    std::printf("%-6s | %-10s | %-22s | %-22s | %-22s | %-22s | %-16s | %-10s | %s\n", "note", "open ms", "burst median ms (x)",
                "burst max ms (x)", "after pause median (x)", "after pause max (x)", "hand-over ms", "journal ms", "preview render ms");
    // TAVRIX_BENCH_EDITOR_ONLY=N: the 10 KB note and the note of N bytes only (for a profile of one size).
    const int only = std::getenv("TAVRIX_BENCH_EDITOR_ONLY") ? std::atoi(std::getenv("TAVRIX_BENCH_EDITOR_ONLY")) : 0;
    for (const auto &[name, bytes] : sizes) {
        if (only > 0 && bytes != sizes[0].second && bytes != only)
            continue;
        const Figures f = measure(engine, bytes);
        if (bytes == sizes[0].second)
            base = f;
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%-6s | %10.1f | %8.1f (%6.2f)       | %8.1f (%6.2f)       | %8.1f (%6.2f)       | %8.1f (%6.2f)       | "
                    "%8.1f         | %8.1f   | %8.1f\n",
                    name, f.open, f.burstMedian, ratio(f.burstMedian, base.burstMedian), f.burstMax,
                    ratio(f.burstMax, base.burstMax), f.pausedMedian, ratio(f.pausedMedian, base.pausedMedian),
                    f.pausedMax, ratio(f.pausedMax, base.pausedMax), f.commit, f.journal, f.render);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
