// The longest stall of this thread's event loop: the longest gap between the turns of a 1 ms timer while
// some work runs in the loop and for a while after (the timers and steps it leaves behind).
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace tavrix::bench {

struct Stall
{
    double longestMs = 0;  // the longest gap
    double workMs = 0;     // the work itself, from its start to its end
};

// Runs `work` from the event loop, then the loop for `settleMs` more.
inline Stall measureStall(const std::function<void()> &work, int settleMs)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 workNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&] {
        const qint64 start = clock.nsecsElapsed();
        work();
        workNs = clock.nsecsElapsed() - start;
        QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    });
    clock.start();
    tick.start();
    loop.exec();
    tick.stop();
    return {double(longest) / 1e6, double(workNs) / 1e6};
}

} // namespace tavrix::bench
