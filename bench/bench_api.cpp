// Round trips of ApiService.updateNote against the stand-in server on loopback, next to wrk sending the
// same PUT (same body and headers) in the same run. One request in flight, and six (QNetworkAccessManager's
// connections per host).
#include "models/json_read.h"
#include "services/api_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <vector>

#include <QCoroTask>

using namespace tavrix;

namespace {

// Drives a coroutine to its end from ordinary code and hands back its value. An inner coroutine
// awaits the task, stores the value or the exception and quits a local event loop, which keeps
// network replies moving meanwhile. T can't be void, because the result sits in a
// std::optional<T>.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    // The lambda captures nothing and takes references to the locals above. They stay valid
    // because run() doesn't return before the body has stored an outcome.
    auto body = [](QCoro::Task<T> &t, std::optional<T> &out, std::exception_ptr &err, QEventLoop &l) -> QCoro::Task<> {
        try {
            out.emplace(co_await t);
        } catch (...) {
            err = std::current_exception();
        }
        l.quit();
    };
    auto runner = body(task, result, error, loop);
    // A task that finishes without suspending has already called quit(), and a quit before exec()
    // has no effect. Entering the loop then would block forever, hence the test for a stored
    // outcome.
    if (!result && !error)
        loop.exec();
    // The exception is carried out of the coroutine and thrown again here, so the caller sees it
    // as from a plain call. Past this point the result is known to be set.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

struct Server
{
    // Declared ahead of the process, so it is destroyed after it: the database folder goes once
    // the destructor has stopped the server.
    QTemporaryDir dir;
    QProcess process;
    QString url;
    ApiService api;
    Note note;
    QByteArray noteJson;

    Server()
    {
        // Port 0 lets the system pick a free port, so the real address has to be read from the
        // server's output below.
        process.start(QStringLiteral(TAVRIX_DEVSERVER_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                       dir.filePath(QStringLiteral("bench.sqlite")), QStringLiteral("--admin-key"),
                       QStringLiteral("bench-key"), QStringLiteral("--quiet")});
        const QRegularExpression re(QStringLiteral("http://127\\.0\\.0\\.1:\\d+"));
        QByteArray out;
        // Output is gathered over several reads until an address appears. captured() is empty
        // without a match, which keeps the loop going; 10 s without new output, or the end of the
        // process, ends it with url still empty.
        while (url.isEmpty() && process.waitForReadyRead(10000)) {
            out += process.readAllStandardOutput();
            url = re.match(QString::fromUtf8(out)).captured();
        }
        if (url.isEmpty())
            qFatal("stand-in server did not start");
        api.setBaseUrl(url);
        // The account is set up in a fixed order: registering returns the user number that the
        // approval needs, and the login then yields the token. The admin key in the approval has
        // to equal the one on the server's command line.
        const RegisterResponse reg = run(api.registerUser(
            {QStringLiteral("bench"), QStringLiteral("bench123"), QStringLiteral("TN-BENCH"), false}));
        // Wraps the approval in a task that returns bool, since run() needs a value to store.
        run([](ApiService &a, QString n) -> QCoro::Task<bool> {
            co_await a.approveUser(QStringLiteral("bench-key"), n);
            co_return true;
        }(api, reg.userNumber));
        const TokenResponse token = run(api.login(
            {QStringLiteral("bench"), QStringLiteral("bench123"), QStringLiteral("TN-BENCH"), QStringLiteral("bench")}));
        // Token and device are set before the first note request. The device id is the one used
        // for registering and login.
        api.setToken(token.token);
        api.setDevice(QStringLiteral("TN-BENCH"), QStringLiteral("bench"));
        Note draft;
        draft.title = QStringLiteral("Benchmark note");
        draft.content = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                       "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis "
                                       "nostrud exercitation.");
        draft.createdAt = DateTime::nowUtc();
        draft.color = QStringLiteral("blue");
        draft.categoryId = QStringLiteral("work");
        // Keeps the note that addNote returned rather than the draft, because its id becomes part
        // of the path in the two raw PUT benchmarks.
        note = *run(api.addNote(draft));
        // Serialised once here: the bare manager and wrk send these ready bytes, while updateNote
        // is given the Note itself on every call.
        noteJson = json::write(note.toJson());
        m_token = token.token;
    }
    ~Server()
    {
        // Waits for the process to end, so that it no longer has the database open when the
        // temporary folder is removed.
        process.kill();
        process.waitForFinished(5000);
    }
    QString token() const { return m_token; }

private:
    QString m_token;
};

// Points to the Server on main's stack, and is set just while the benchmarks run.
Server *g_server = nullptr;

// One of several loops that share a batch. Each takes a request off the common counter before it
// awaits, so with one left a single worker sends it and the others find 0 and stop. The counters
// need no lock, as the workers take turns on one event loop thread. The last to finish quits the
// loop.
QCoro::Task<> worker(ApiService &api, Note note, int &remaining, int &running, QEventLoop &loop)
{
    while (remaining > 0) {
        --remaining;
        co_await api.updateNote(note);
    }
    if (--running == 0)
        loop.quit();
}

void BM_ApiUpdateNote(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    // One iteration is 240 requests, an even 40 for each of six workers if they keep pace.
    constexpr int batch = 240;
    for (auto _ : state) {
        QEventLoop loop;
        int remaining = batch;
        // Holds the full number before any worker starts. Counting up one by one would let a
        // worker that finishes early bring it to 0 while others are still to be started.
        int running = inFlight;
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < inFlight; ++i)
            tasks.push_back(worker(g_server->api, g_server->note, remaining, running, loop));
        // If all workers are already done, their quit() came before exec() and would be lost, so
        // the loop is skipped.
        if (running > 0)
            loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Wall time is used because most of a round trip is spent waiting on another process, which this
// one's CPU time leaves out.
BENCHMARK(BM_ApiUpdateNote)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same PUT through a bare QNetworkAccessManager: what the transport costs without ApiService.
void BM_QnamUpdateNote(benchmark::State &state)
{
    // One manager serves the whole run, so connections can be reused between requests.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(g_server->url + QStringLiteral("/notes/") + QString::number(g_server->note.id)));
    // The Lua script in BM_WrkUpdateNote repeats these headers; a change here belongs there too,
    // or the figures stop being comparable.
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", "Bearer " + g_server->token().toUtf8());
    request.setRawHeader("X-Device-Id", "TN-BENCH");
    request.setRawHeader("X-Device-Name", "bench");
    constexpr int batch = 240;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            // The finished signal is delivered from the event loop, not from within put(), so
            // connecting afterwards misses nothing. Waiting for it before the next put() keeps one
            // request in flight.
            QNetworkReply *reply = nam.put(request, g_server->noteJson);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            benchmark::DoNotOptimize(reply->readAll());
            // Can be deleted directly, since exec() has returned and no signal handler of the
            // reply is still running.
            delete reply;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QnamUpdateNote)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// wrk with the same request; its requests per second become the items rate of this benchmark.
void BM_WrkUpdateNote(benchmark::State &state)
{
    const int connections = int(state.range(0));
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("put.lua"));
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    // The body goes into a Lua long string, [[...]], where the JSON's quotes and backslashes need
    // no escaping. A note containing ]] would end the string early.
    f.write("wrk.method = \"PUT\"\nwrk.body = [[" + g_server->noteJson + "]]\n"
            "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
            "wrk.headers[\"Accept\"] = \"application/json\"\n"
            "wrk.headers[\"X-Requested-With\"] = \"XMLHttpRequest\"\n"
            "wrk.headers[\"Authorization\"] = \"Bearer " + g_server->token().toUtf8() + "\"\n"
            "wrk.headers[\"X-Device-Id\"] = \"TN-BENCH\"\nwrk.headers[\"X-Device-Name\"] = \"bench\"\n");
    // Closing flushes the script to disk before wrk opens it.
    f.close();
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty()) {
        state.SkipWithError("wrk is missing (apt-get install wrk)");
        return;
    }
    double total = 0;
    double seconds = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(wrk, {QStringLiteral("-t1"), QStringLiteral("-c%1").arg(connections), QStringLiteral("-d3s"),
                      QStringLiteral("-s"), script,
                      g_server->url + QStringLiteral("/notes/") + QString::number(g_server->note.id)});
        p.waitForFinished(30000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Reads wrk's summary: "30000 requests in 3.00s" gives 30000 and 3.00, so 10,000 requests
        // per second. wrk prints a "Non-2xx" line when responses had an error status, and such a
        // run is rejected.
        const auto m = QRegularExpression(QStringLiteral("(\\d+) requests in ([\\d.]+)s")).match(out);
        if (!m.hasMatch() || out.contains(QStringLiteral("Non-2xx"))) {
            state.SkipWithError("wrk failed");
            return;
        }
        total += m.captured(1).toDouble();
        seconds += m.captured(2).toDouble();
        // Reports the duration wrk measured itself, which leaves out starting and ending its
        // process.
        state.SetIterationTime(m.captured(2).toDouble());
    }
    state.counters["requests_per_second"] = total / seconds;
}
BENCHMARK(BM_WrkUpdateNote)->Arg(1)->Arg(6)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tavrix.api.debug=false"));
    benchmark::Initialize(&argc, argv);
    // Needs the application object above for its event loops, and must outlive the benchmarks,
    // which reach it through g_server.
    Server server;
    g_server = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
