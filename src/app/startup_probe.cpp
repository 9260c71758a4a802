#include "startup_probe.h"

#include "app_context.h"
#include "gate_follower.h"
#include "startup_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Taken during static initialisation, before main(): what loading the program and its libraries cost.
const double g_beforeMainMs = tavrix::startup::msSinceProcessStart();

struct ProbeState
{
    bool signingIn = false;
    bool homeSeen = false;
    bool homeBuilt = false;  // read and written on the thread that synchronises frames
    bool homeFramePrinted = false;
    bool notesFramePrinted = false;
    bool stallMeasured = false;
    double probeMs = -1;  // just before the window loads, after the sign-in restore has begun
    QPointer<QQuickWindow> window;
    double windowMs = -1;
    std::atomic<double> firstFrameMs{-1};
    double homeShownMs = -1;
    std::atomic<double> homeSyncMs{-1};
    // Set while a frame of the home shell is synchronised (the GUI thread waits meanwhile), read when it is
    // swapped; both come from the render thread where Qt Quick renders on one.
    std::atomic<bool> armed{false};
    std::atomic<int> notesInFrame{0};
};


// Whether a visible item of that name is under item.
bool holdsItem(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return false;
    if (item->objectName() == name)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), [&](QQuickItem *child) { return holdsItem(child, name); });
}

void print(const char *what, double ms, int notes)
{
    std::printf("startup: %s-ms=%.1f notes=%d peak-kib=%lld\n", what, ms, notes,
                static_cast<long long>(tavrix::startup::peakResidentKiB()));
    std::fflush(stdout);
}

} // namespace

void startStartupProbe(QQmlApplicationEngine &engine)
{
    using tavrix::RootGate;
    auto *context = tavrix::AppContext::instance();
    RootGate *gate = context->gate();
    auto *guard = new QObject(&engine);
    auto state = std::make_shared<ProbeState>();
    state->probeMs = tavrix::startup::msSinceProcessStart();

    auto maybeFinish = [=] {
        if (!state->homeFramePrinted || !state->notesFramePrinted)
            return;
        tavrix::NotesController *notes = context->notes();
        // TAVRIX_STARTUP_STALL_MS=N: N ms more, with the longest gap between the turns of a 1 ms timer on
        // the interface thread (the rest of the cache, the first refresh, the pages following them).
        if (const int stallMs = qEnvironmentVariableIntValue("TAVRIX_STARTUP_STALL_MS"); stallMs > 0 && !state->signingIn) {
            if (std::exchange(state->stallMeasured, true))
                return;
            auto *tick = new QTimer(guard);
            tick->setTimerType(Qt::PreciseTimer);
            tick->setInterval(1);
            auto last = std::make_shared<double>(tavrix::startup::msSinceProcessStart());
            auto longest = std::make_shared<double>(0);
            QObject::connect(tick, &QTimer::timeout, guard, [=] {
                const double now = tavrix::startup::msSinceProcessStart();
                *longest = std::max(*longest, now - *last);
                *last = now;
            });
            tick->start();
            QTimer::singleShot(stallMs, guard, [=] {
                std::printf("startup: longest-stall-ms=%.1f within %d ms after the home frame, notes=%d hydrating=%d "
                            "peak-kib=%lld\n",
                            *longest, stallMs, int(notes->allNotes().size()), int(notes->isHydrating()),
                            static_cast<long long>(tavrix::startup::peakResidentKiB()));
                std::fflush(stdout);
                exitSoon(0);
            });
            return;
        }
        if (!state->signingIn || !notes->isLoading()) {
            exitSoon(0);
            return;
        }
        // After a sign-in, let the first refresh end so the sign-in and the cache are complete.
        QObject::connect(notes, &tavrix::NotesController::changed, guard, [notes] {
            if (!notes->isLoading())
                exitSoon(0);
        });
    };

    auto onFrame = [=](double ms, int notes) {
        if (!state->homeFramePrinted) {
            state->homeFramePrinted = true;
            print("home-frame", ms, notes);
            std::fprintf(stderr,
                         "startup: before main %.1f ms, loading starts %.1f ms, window created %.1f ms, first frame %.1f ms, home chosen %.1f ms, "
                         "home synchronised %.1f ms\n",
                         g_beforeMainMs, state->probeMs, state->windowMs, state->firstFrameMs.load(), state->homeShownMs,
                         state->homeSyncMs.load());
        }
        if (!state->notesFramePrinted && notes > 0) {
            state->notesFramePrinted = true;
            print("notes-frame", ms, notes);
        }
        maybeFinish();
    };

    auto onScreen = [=] {
        const RootGate::Screen screen = gate->screen();
        if (screen == RootGate::Screen::login && gate->started() && !state->signingIn && !state->homeSeen) {
            const QString user = qEnvironmentVariable("TAVRIX_SIGN_IN_USER");
            if (user.isEmpty()) {
                std::fprintf(stderr, "startup: the login page shows (not signed in)\n");
                exitSoon(3);
                return;
            }
            state->signingIn = true;
            context->auth()->requestLogin(user, qEnvironmentVariable("TAVRIX_SIGN_IN_PASSWORD"));
        } else if (screen == RootGate::Screen::home && !state->homeSeen) {
            state->homeSeen = true;
            state->homeShownMs = tavrix::startup::msSinceProcessStart();
            QQuickWindow *window = state->window;
            if (!window) {
                std::fprintf(stderr, "startup: the home shell was chosen before the window existed\n");
                exitSoon(1);
                return;
            }
            tavrix::NotesController *notes = context->notes();
            // A frame already on its way when the gate changed screens is not the shell's.
            QObject::connect(
                window, &QQuickWindow::beforeSynchronizing, guard,
                [=] {
                    // The shell's types may still be loading: the loading screen stays until it is built.
                    if (!state->homeBuilt) {
                        state->homeBuilt = holdsItem(window->contentItem(), QStringLiteral("homePage"));
                        if (!state->homeBuilt)
                            return;
                    }
                    state->notesInFrame = int(notes->allNotes().size());
                    double unset = -1;
                    state->homeSyncMs.compare_exchange_strong(unset, tavrix::startup::msSinceProcessStart());
                    state->armed = true;
                },
                Qt::DirectConnection);
            QObject::connect(
                window, &QQuickWindow::frameSwapped, guard,
                [=] {
                    if (!state->armed)
                        return;
                    const double ms = tavrix::startup::msSinceProcessStart();
                    const int count = state->notesInFrame;
                    QMetaObject::invokeMethod(guard, [=] { onFrame(ms, count); }, Qt::QueuedConnection);
                },
                Qt::DirectConnection);
            // A frame for the notes when they arrive after the shell's first frame.
            QObject::connect(notes, &tavrix::NotesController::changed, window, &QQuickWindow::update);
            window->update();
        } else if (screen != RootGate::Screen::home && screen != RootGate::Screen::loading && gate->started()
                   && !state->signingIn && !state->homeSeen) {
            std::fprintf(stderr, "startup: the gate shows %s, not the home shell\n", qPrintable(gate->screenName()));
            exitSoon(3);
        }
    };
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, guard, [=](QObject *object) {
        auto *window = qobject_cast<QQuickWindow *>(object);
        if (!window || state->window)
            return;
        state->window = window;
        state->windowMs = tavrix::startup::msSinceProcessStart();
        // The first frame of any screen (the loading screen, as a rule).
        QObject::connect(
            window, &QQuickWindow::frameSwapped, guard,
            [=] {
                double unset = -1;
                state->firstFrameMs.compare_exchange_strong(unset, tavrix::startup::msSinceProcessStart());
            },
            Qt::DirectConnection);
    });
    followGate(guard, onScreen, "startup", 60000);
}
