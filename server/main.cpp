/*
 * Starts the server process and runs it until it is told to quit. The options are read first, then
 * the database is opened, filled with demo accounts if asked, and handed to the HTTP server, which
 * answers requests from the Qt event loop. A termination signal travels through a socket pair into
 * that loop, so shutdown takes the ordinary return path out of main.
 */
#include "demo_data.h"
#include "notes_http_server.h"
#include "server_options.h"
#include "server_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to [0] and the event loop watches [1]. Both stay -1 until the socket pair
// exists.
int g_signalFd[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed, so it does no more than a write(), which
// is async-signal-safe.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[0], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-devserver"));
    // One line per request only when asked for: QT_LOGGING_RULES="tavrix.devserver.http.debug=true".
    QLoggingCategory::setFilterRules(QStringLiteral("tavrix.*.debug=false"));

    devserver::ServerOptions options;
    int exitCode = 0;
    if (!devserver::parseOptions(app.arguments(), options, exitCode))
        return exitCode;

    QTextStream out(stdout);
    QTextStream err(stderr);

    // Quit cleanly on SIGTERM and SIGINT so the database is closed properly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) == 0) {
        auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        // Installed only once the pair and its notifier exist. A signal that comes during startup
        // leaves its byte in the socket, and the loop quits as soon as exec() runs.
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }

    if (options.demo && options.adminKey.isEmpty()) {
        // Four 32-bit words make 16 random bytes, or 32 hex digits. This has to come before the
        // server is built, because the server keeps its own copy of the options.
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        options.adminKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    }

    // Declared before the server, which holds a reference to it, so that it is destroyed after the
    // server.
    devserver::ServerStore store;
    QString error;
    if (!store.open(options.dataFile, &error)) {
        err << "Cannot open the database " << options.dataFile << ": " << error << "\n";
        return 1;
    }
    devserver::DemoAccount demo;
    if (options.demo)
        demo = devserver::seedDemo(store, options);

    devserver::NotesHttpServer server(options, store);
    if (!server.start(&error)) {
        err << "Cannot listen on " << options.address.toString() << ":" << options.port << ": " << error << "\n";
        return 1;
    }
    out << "tavrix-devserver listening on " << server.baseUrl() << "\n";
    out << "Database: " << (options.dataFile.isEmpty() ? QStringLiteral("in memory") : options.dataFile) << "\n";
    if (options.demo)
        out << "Demo account: user name \"" << demo.username << "\", password \"" << demo.password << "\"\n";
    if (options.demo)
        out << "More accounts, same password: " << devserver::demoAdminAccounts() << "\n";
    if (options.adminKey.isEmpty())
        out << "Administration: disabled (no --admin-key or TAVRIX_ADMIN_KEY)\n";
    else if (options.demo)
        out << "Administrator key (X-Admin-Key): " << options.adminKey << "\n";
    else
        out << "Administration: enabled\n";
    if (options.faults)
        out << "Fault controls: enabled under /_test/\n";
    // The stream is buffered and exec() blocks until shutdown. Without the flush, a program
    // waiting for the listening line could wait forever.
    out.flush();

    return app.exec();
}
