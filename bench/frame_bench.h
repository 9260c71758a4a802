// Frame timing shared by the page benchmarks: waiting for frames and scrolling a view one step a frame.
#pragma once

#include "app_fonts.h"
#include "platform/render_backend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace frame_bench {

// What the application sets up before its first window: the renderer it would choose on this machine, its
// style and its fonts. Called after the QGuiApplication is made.
inline void prepareQuickApp()
{
    if (tavrix::preferSoftwareRenderer())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tavrix::loadAppFonts();
}

// Runs the benchmarks named on the command line.
inline void runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Runs the event loop until a frame is swapped or ms pass; false on time-out.
inline bool waitForFrame(QQuickWindow *window, int ms = 5000)
{
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return swapped;
}

inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Moves a property of a view by step on every frame (back to 0 past limit) and records the gaps between
// frames as the benchmark's counters: frames, mean, median, 99th percentile, longest, and those over 32 ms.
inline void scrollFrames(benchmark::State &state, QQuickWindow *window, QQuickItem *view, const char *property,
                         qreal step, int frames, qreal limit = std::numeric_limits<qreal>::infinity())
{
    std::vector<double> gaps;
    for (auto _ : state) {
        gaps.clear();
        gaps.reserve(size_t(frames));
        QElapsedTimer clock;
        qint64 last = -1;
        int shown = 0;
        QEventLoop loop;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                gaps.push_back((now - last) / 1e6);
            last = now;
            if (++shown > frames) {
                loop.quit();
                return;
            }
            // The next step for the next frame (the view is on the GUI thread; this runs there too).
            QMetaObject::invokeMethod(view, [view, window, property, step, limit] {
                qreal next = view->property(property).toReal() + step;
                if (next > limit || next < 0)
                    next = 0;
                view->setProperty(property, next);
                window->update();
            }, Qt::QueuedConnection);
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        clock.start();
        window->update();
        loop.exec();
        QObject::disconnect(connection);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[size_t(q * double(sorted.size() - 1))]; };
    double sum = 0;
    for (double g : gaps)
        sum += g;
    state.counters["frames"] = double(gaps.size());
    state.counters["mean_ms"] = gaps.empty() ? 0 : sum / double(gaps.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["over_32ms"] = double(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 32; }));
}

} // namespace frame_bench
