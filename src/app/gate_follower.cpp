/*
 * Connects a run mode's callback to the root gate and gives the run two ways to fail, a refused
 * sign-in and a timeout, which both end through exitSoon.
 */
#include "gate_follower.h"

#include "app_context.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

void exitSoon(int code)
{
    // The timer fires only inside a running event loop, so a call made before app.exec() still
    // ends the program; a direct exit() at that point would be lost.
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}

void followGate(QObject *owner, const std::function<void()> &onScreen, const char *who, int timeoutMs)
{
    using tavrix::RootGate;
    auto *context = tavrix::AppContext::instance();
    RootGate *gate = context->gate();
    QObject::connect(gate, &RootGate::screenChanged, owner, onScreen);
    QObject::connect(gate, &RootGate::startedChanged, owner, onScreen);
    QObject::connect(context->auth(), &tavrix::AuthController::loginFinished, owner, [who](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "%s: sign-in failed\n", who);
            exitSoon(1);
        }
    });
    QTimer::singleShot(timeoutMs, owner, [who] {
        std::fprintf(stderr, "%s: timed out\n", who);
        exitSoon(1);
    });
    onScreen();
}
