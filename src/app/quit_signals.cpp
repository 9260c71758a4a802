/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit, so that aboutToQuit handlers still run.
 * The first signal only sends a byte through a socket pair; a notifier reads it in the event loop,
 * where logging and Qt calls are allowed. The application object has to exist first, as it owns
 * the notifier.
 */
#include "quit_signals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcQuitSignals, "tavrix.app.signals")

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;

void onSignal(int signal)
{
    if (g_received) {
        // Asked twice: the first request is still leaving, do as the default would.
        std::signal(signal, SIG_DFL);
        // The signal is blocked while its own handler runs, so the default action follows once
        // this handler returns.
        std::raise(signal);
        return;
    }
    g_received = signal;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
        notifier->setEnabled(false);
        qCInfo(lcQuitSignals).noquote() << "[App] Signal" << int(byte) << "received, leaving";
        QCoreApplication::quit();
    });
    // Installed last, so that the handler finds the socket pair ready.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}
