/*
 * Builds the option set of the command line, parses it and copies the result into a ServerOptions.
 * Control runs straight down: parse, help, address, the table of number options, then texts and
 * flags, and the first problem ends it with a message on stderr and exit code 2. Values reach the
 * struct through the parser, so an option that is not given takes the default string declared
 * here. The upload, JSON and audio size limits of ServerOptions have no option and keep what the
 * struct had.
 */
#include "server_options.h"

#include <functional>

#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>

namespace devserver {

// The first entry of args is taken as the program name and skipped, as QCommandLineParser does.
// exitCode is left alone on success. On failure o may be partly filled: a bad --hub-ping-ms is
// found after the address and port have been stored, so o is not to be used then.
bool parseOptions(const QStringList &args, ServerOptions &o, int &exitCode)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Stand-in Tavrix Notes server: REST interface and the live hub at /hubs/notes on one port."));
    p.addHelpOption();
    // The last argument of an option with a value is its default, as text. It goes through the
    // same checks as typed input and overwrites the initial value in ServerOptions, so a changed
    // default has to be changed here, in the help text and in the struct.
    const QCommandLineOption address({QStringLiteral("address")}, QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port({QStringLiteral("port")}, QStringLiteral("Port; 0 picks a free one (default 8080)."), QStringLiteral("PORT"), QStringLiteral("8080"));
    const QCommandLineOption data({QStringLiteral("data")}, QStringLiteral("SQLite database file (default: in memory)."), QStringLiteral("FILE"));
    const QCommandLineOption demo({QStringLiteral("demo")}, QStringLiteral("Seed an approved demo account with categories and notes."));
    const QCommandLineOption demoUser({QStringLiteral("demo-user")}, QStringLiteral("User name of the demo account (default demo)."), QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption demoPassword({QStringLiteral("demo-password")}, QStringLiteral("Password of the demo account (default demo1234)."), QStringLiteral("PASSWORD"), QStringLiteral("demo1234"));
    const QCommandLineOption adminKey({QStringLiteral("admin-key")}, QStringLiteral("Administrator key for X-Admin-Key (also TAVRIX_ADMIN_KEY). Without one the administration endpoints refuse; --demo makes a random one."), QStringLiteral("KEY"));
    const QCommandLineOption adminRetryDelay({QStringLiteral("admin-retry-delay-ms")}, QStringLiteral("After a wrong administrator key, administration requests from that address wait this long, doubling with each wrong key in a row up to 10 s; 0 for none (default 250)."), QStringLiteral("MS"), QStringLiteral("250"));
    const QCommandLineOption deviceLimit({QStringLiteral("device-limit")}, QStringLiteral("Devices per account; 0 for no limit (default 5)."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption autoApprove({QStringLiteral("auto-approve")}, QStringLiteral("Approve new accounts at registration."));
    const QCommandLineOption faults({QStringLiteral("enable-fault-controls")}, QStringLiteral("Enable the test fault controls under /_test/ (off by default)."));
    const QCommandLineOption iterations({QStringLiteral("pbkdf2-iterations")}, QStringLiteral("PBKDF2 iterations for new password hashes (default 120000)."), QStringLiteral("N"), QStringLiteral("120000"));
    // The default is built from a number, 30 * 24 * 3600 = 2592000 seconds. The LL suffix keeps
    // the product in 64 bits and matches the struct's expression.
    const QCommandLineOption tokenLifetime({QStringLiteral("token-lifetime")}, QStringLiteral("Token lifetime in seconds (default 30 days)."), QStringLiteral("SECS"), QString::number(30LL * 24 * 3600));
    const QCommandLineOption hubPing({QStringLiteral("hub-ping-ms")}, QStringLiteral("Hub ping interval in ms (default 15000)."), QStringLiteral("MS"), QStringLiteral("15000"));
    const QCommandLineOption hubTimeout({QStringLiteral("hub-timeout-ms")}, QStringLiteral("Drop a hub client silent for this long, in ms (default 30000)."), QStringLiteral("MS"), QStringLiteral("30000"));
    const QCommandLineOption hubMaxUnsent({QStringLiteral("hub-max-unsent-bytes")}, QStringLiteral("Close a hub connection that still has more than this many bytes unsent when the next message is to be sent (a client that stopped reading); 0 for no limit (default 4194304)."), QStringLiteral("BYTES"), QStringLiteral("4194304"));
    const QCommandLineOption quiet({QStringLiteral("quiet")}, QStringLiteral("Do not log requests."));
    const QCommandLineOption perAddress({QStringLiteral("max-connections-per-address")}, QStringLiteral("Open connections one client address may hold; 0 for no cap (default 64)."), QStringLiteral("N"), QStringLiteral("64"));
    const QCommandLineOption headerTimeout({QStringLiteral("header-timeout-ms")}, QStringLiteral("Time a request's headers may take, in ms (default 10000)."), QStringLiteral("MS"), QStringLiteral("10000"));
    const QCommandLineOption bodyStall({QStringLiteral("body-stall-ms")}, QStringLiteral("Time a request body may send nothing, in ms (default 15000)."), QStringLiteral("MS"), QStringLiteral("15000"));
    const QCommandLineOption idleTimeout({QStringLiteral("idle-timeout-ms")}, QStringLiteral("Close a connection without requests after this, in ms (default 60000)."), QStringLiteral("MS"), QStringLiteral("60000"));
    const QCommandLineOption freeFailures({QStringLiteral("free-sign-in-failures")}, QStringLiteral("Failed sign-ins of one account before further attempts wait (1 s, doubling, up to 30 s; default 5)."), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption freeAddressFailures({QStringLiteral("free-sign-in-failures-per-address")}, QStringLiteral("The same per client address (default 20)."), QStringLiteral("N"), QStringLiteral("20"));
    // An option has to be in this list to be known to the parser: without it, giving the option is
    // an error and reading its value yields nothing.
    p.addOptions({address, port, data, demo, demoUser, demoPassword, adminKey, adminRetryDelay, deviceLimit, autoApprove, faults, iterations, tokenLifetime,
                  hubPing, hubTimeout, hubMaxUnsent, quiet, perAddress, headerTimeout, bodyStall, idleTimeout, freeFailures, freeAddressFailures});

    // Buffered, and flushed when the stream is destroyed on return, so each error path can simply
    // write and return.
    QTextStream err(stderr);
    // parse() reports problems through its result, whereas process() would end the program itself;
    // this way the caller decides what to do with exitCode.
    if (!p.parse(args)) {
        err << p.errorText() << "\n";
        exitCode = 2;
        return false;
    }
    // With parse() the help option has no effect of its own, so it is handled here. It comes after
    // the error check: --help together with an unknown option gives the error and code 2.
    if (p.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << p.helpText();
        exitCode = 0;
        return false;
    }
    // Reads one option as a decimal number within min and max, both included. Empty text, stray
    // characters and values beyond 64 bits clear ok; --port 70000 converts but exceeds 65535.
    // Either way the message names the option and out stays unchanged.
    auto number = [&](const QCommandLineOption &opt, qint64 min, qint64 max, qint64 &out) {
        bool ok = false;
        const qint64 v = p.value(opt).toLongLong(&ok);
        if (!ok || v < min || v > max) {
            err << "Invalid value for --" << opt.names().first() << ": " << p.value(opt) << "\n";
            return false;
        }
        out = v;
        return true;
    };
    if (!o.address.setAddress(p.value(address))) {
        err << "Invalid address: " << p.value(address) << "\n";
        exitCode = 2;
        return false;
    }
    // Each number option with its range and where it goes.
    const struct
    {
        // A reference to one of the options above, which outlive the table because both are locals
        // of this function.
        const QCommandLineOption &option;
        // The range also protects the narrowing casts in set: 65535 is the largest quint16, and
        // the limits of the int fields are far below the int maximum. A minimum of 0 marks options
        // where 0 has a meaning, such as no limit or a free port.
        qint64 min, max;
        std::function<void(qint64)> set;
    } numbers[] = {
        {port, 0, 65535, [&](qint64 v) { o.port = quint16(v); }},
        {deviceLimit, 0, 100000, [&](qint64 v) { o.deviceLimit = int(v); }},
        {iterations, 1, 10000000, [&](qint64 v) { o.pbkdf2Iterations = int(v); }},
        {tokenLifetime, 1, 10LL * 365 * 24 * 3600, [&](qint64 v) { o.tokenLifetimeSecs = v; }},
        {hubPing, 1, 3600000, [&](qint64 v) { o.hubPingMs = int(v); }},
        {hubTimeout, 1, 3600000, [&](qint64 v) { o.hubTimeoutMs = int(v); }},
        {hubMaxUnsent, 0, qint64(1) << 40, [&](qint64 v) { o.hubMaxUnsentBytes = v; }},
        {perAddress, 0, 1000000, [&](qint64 v) { o.maxConnectionsPerAddress = int(v); }},
        {headerTimeout, 1, 3600000, [&](qint64 v) { o.headerTimeoutMs = int(v); }},
        {bodyStall, 1, 3600000, [&](qint64 v) { o.bodyStallMs = int(v); }},
        {idleTimeout, 1, 3600000, [&](qint64 v) { o.idleTimeoutMs = int(v); }},
        {freeFailures, 0, 1000000, [&](qint64 v) { o.freeSignInFailures = int(v); }},
        {freeAddressFailures, 0, 1000000, [&](qint64 v) { o.freeSignInFailuresPerAddress = int(v); }},
        {adminRetryDelay, 0, 600000, [&](qint64 v) { o.adminRetryDelayMs = int(v); }},
    };
    // Rows are handled in table order, so with several bad numbers just the first is reported.
    for (const auto &n : numbers) {
        qint64 v = 0;
        if (!number(n.option, n.min, n.max, v)) {
            exitCode = 2;
            return false;
        }
        n.set(v);
    }
    // Without --data this is empty, which selects the in-memory database.
    o.dataFile = p.value(data);
    o.demo = p.isSet(demo);
    // Trimmed before the length check, so " ab " counts as 2 characters and is refused. The
    // password is kept as typed, and spaces in it count.
    o.demoUser = p.value(demoUser).trimmed();
    o.demoPassword = p.value(demoPassword);
    // Checked even without --demo, so a short --demo-user stops the start in any case. The
    // defaults pass with 4 and 8 characters.
    if (o.demoUser.size() < 3 || o.demoPassword.size() < 6) {
        err << "The demo account needs a user name of at least 3 and a password of at least 6 characters\n";
        exitCode = 2;
        return false;
    }
    o.autoApprove = p.isSet(autoApprove);
    o.faults = p.isSet(faults);
    o.quiet = p.isSet(quiet);
    // The command line wins over the environment, decided by whether the option was given and not
    // by its value. With neither, the key is empty.
    o.adminKey = p.isSet(adminKey) ? p.value(adminKey) : qEnvironmentVariable("TAVRIX_ADMIN_KEY");
    return true;
}

} // namespace devserver
