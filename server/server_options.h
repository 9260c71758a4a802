#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace devserver {

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8080;
    QString dataFile;            // empty: an in-memory database
    bool demo = false;
    QString demoUser = QStringLiteral("demo");
    QString demoPassword = QStringLiteral("demo1234");
    QString adminKey;            // empty: administration refused
    int adminRetryDelayMs = 250; // wait before the next key check after a wrong key, doubling per wrong key in a row (0: none)
    int deviceLimit = 5;         // 0: no limit
    bool autoApprove = false;
    bool faults = false;         // test fault controls at /_test/...
    int pbkdf2Iterations = 120000;
    qint64 tokenLifetimeSecs = 30LL * 24 * 3600;
    int hubPingMs = 15000;
    int hubTimeoutMs = 30000;
    qint64 hubMaxUnsentBytes = 4 * 1024 * 1024;  // a hub connection further behind is closed (0: no limit)
    qint64 maxUploadBytes = 5 * 1024 * 1024;
    qint64 maxJsonBytes = 2 * 1024 * 1024;
    qint64 maxAudioBytes = 25 * 1024 * 1024;
    bool quiet = false;          // no request log
    int maxConnectionsPerAddress = 64;  // 0: no cap
    int headerTimeoutMs = 10000;        // a request's headers must arrive within this
    int bodyStallMs = 15000;            // a body that sends nothing for this long is dropped
    int idleTimeoutMs = 60000;          // a kept-alive connection without requests is closed
    int freeSignInFailures = 5;         // per account before attempts are slowed down
    int freeSignInFailuresPerAddress = 20;
};

// Parses the command line (and TAVRIX_ADMIN_KEY from the environment). On --help or an error it prints
// and returns false with exitCode set.
bool parseOptions(const QStringList &args, ServerOptions &options, int &exitCode);

} // namespace devserver
