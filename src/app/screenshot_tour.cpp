/*
 * Drives the window through the login page and the home shell and saves a picture of each, with
 * followGate calling onScreen at the gate's changes. A shared stage number lets each step happen
 * once: a fresh start goes from 0 to 1 to 2 and signs out at the end, while a remembered sign-in
 * jumps from 0 to 2 and stays signed in.
 */
#include "screenshot_tour.h"

#include "app_context.h"
#include "gate_follower.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {

bool save(QQuickWindow *window, const QString &path)
{
    const bool saved = window->grabWindow().save(path);
    std::fprintf(saved ? stdout : stderr, saved ? "screenshot: %s\n" : "screenshot failed: %s\n", qPrintable(path));
    std::fflush(stdout);
    return saved;
}


} // namespace

void startScreenshotTour(QQuickWindow *window, const QString &dir, int settleMs)
{
    using tavrix::RootGate;
    QDir().mkpath(dir);
    const QString user = qEnvironmentVariable("TAVRIX_SIGN_IN_USER");
    const QString password = qEnvironmentVariable("TAVRIX_SIGN_IN_PASSWORD");
    auto *context = tavrix::AppContext::instance();
    RootGate *gate = context->gate();

    // Owns the timers and connections of the tour. As a child of the window it goes away with it,
    // so no callback runs on a deleted window.
    auto *step = new QObject(window);
    // Shared because onScreen is copied into the signal connections, and the copies must see the
    // same stage.
    auto stage = std::make_shared<int>(0);  // 0: waiting for login, 1: signing in, 2: home saved
    auto onScreen = [=] {
        const RootGate::Screen screen = gate->screen();
        // The stage moves on before the timer starts, since the gate may signal again during the
        // settle time and would otherwise start the step twice.
        if (*stage == 0 && screen == RootGate::Screen::login && gate->started()) {
            *stage = 1;
            QTimer::singleShot(settleMs, step, [=] {
                // The picture is tried first, so login.png is written even without a user name;
                // the tour then still ends with 1.
                if (!save(window, QDir(dir).filePath(QStringLiteral("login.png"))) || user.isEmpty()) {
                    if (user.isEmpty())
                        std::fprintf(stderr, "screenshot tour: TAVRIX_SIGN_IN_USER is not set\n");
                    exitSoon(1);
                    return;
                }
                context->auth()->requestLogin(user, password);
            });
        } else if (*stage == 1 && screen == RootGate::Screen::home) {
            *stage = 2;
            // Give the first refresh time to bring the notes.
            QTimer::singleShot(settleMs * 2, step, [=] {
                // A failed login.png has already ended the tour, so home.png alone decides the
                // exit code, which is held back until the sign-out finishes.
                const bool saved = save(window, QDir(dir).filePath(QStringLiteral("home.png")));
                // Signing out gives the device slot back to the account.
                QObject::connect(context->auth(), &tavrix::AuthController::logoutFinished, step,
                                 [saved] { exitSoon(saved ? 0 : 1); });
                context->auth()->requestLogout();
            });
        } else if (*stage == 0 && screen == RootGate::Screen::home && gate->started()) {
            // Already signed in (a remembered sign-in): save the shell only.
            *stage = 2;
            QTimer::singleShot(settleMs * 2, step, [=] {
                exitSoon(save(window, QDir(dir).filePath(QStringLiteral("home.png"))) ? 0 : 1);
            });
        }
    };
    followGate(step, onScreen, "screenshot tour", 90000);
}
