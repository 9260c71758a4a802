/*
 * Turns each HTTP request into a plain record, picks a route by its path segments and verb, and
 * writes the route's answer back. The listening socket checks sizes and timeouts first;
 * handleRequest then sorts out WebSocket upgrades, injected faults and held administration
 * requests before the rest go through dispatch. Route code reports errors by throwing HttpError,
 * which dispatch turns into a response. An answer may also come later through a callback, so the
 * delayed paths share a responder and check that the socket still exists. Routes that need a user
 * call authenticate first, because it fills in the session they read.
 */
#include "notes_http_server.h"

#include "connection_guard.h"
#include "http_common.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

// Requests are routed here; each route family's handlers sit in its own routes_*.cpp file.

namespace devserver {

namespace {

// The upper-case names are what dispatch and the fault rules compare with, byte for byte. A verb
// outside the list becomes UNKNOWN, which equals none of the verbs dispatch accepts.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

bool globMatch(const QString &glob, const QString &path)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(glob).replace(QStringLiteral("\\*"), QStringLiteral(".*"))));
    return re.match(path).hasMatch();
}

} // namespace

// The first header of that name wins, in any letter case. An absent header and an empty one both
// give an empty array, so callers cannot tell them apart.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

NotesHttpServer::NotesHttpServer(const ServerOptions &options, ServerStore &store, QObject *parent)
    : QAbstractHttpServer(parent), m_options(options), m_store(store),
      m_signInThrottle(options.freeSignInFailures, options.freeSignInFailuresPerAddress)
{
    m_uptime.start();
    // Leaves one core for the event loop, but keeps at least one worker: 8 cores give 7 threads,
    // and a single core gives max(1, 0) = 1.
    m_hashers.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    // Both callbacks hold this. The server owns the hub, so they are not called on a server that
    // is gone.
    m_hub = std::make_unique<NotesHub>(
        [this](const QByteArray &token) { return sessionForToken(token); },
        [this](qint64 userId, qint64 noteId) { return m_store.note(userId, noteId).has_value(); },
        options.hubPingMs, options.hubTimeoutMs, options.hubMaxUnsentBytes);
    // Stays unset without fault controls. hubFaultControl uses the pointer unchecked and relies on
    // dispatch opening the _test routes under the same option.
    if (options.faults)
        m_hubFaults = new HubFaults(this);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // One signal may stand for several waiting sockets, so the queue is emptied each time.
        while (hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
            // Must come before the move below, which leaves socket empty. Qt also calls slots in
            // the order they were connected, so the watcher sees a message ahead of slots the hub
            // connects afterwards.
            if (m_hubFaults)
                m_hubFaults->watch(socket.get());
            m_hub->accept(std::move(socket));
        }
    });
}

// Given to the listening socket by start, which asks it for a limit before a body is read. The
// segments are compared as a whole list, so "/upload/" and "//upload" get the file limit while
// "/upload/x" gets the JSON one.
qint64 NotesHttpServer::bodyLimit(const QByteArray &method, const QByteArray &path) const
{
    Q_UNUSED(method);
    // As dispatch routes: empty segments do not count. Only the routes that take files go above the JSON
    // limit; they check the exact file size again (a multipart body adds its part headers).
    const QList<QByteArray> s = path.split('/');
    QList<QByteArray> segments;
    for (const QByteArray &part : s)
        if (!part.isEmpty())
            segments.append(part);
    // The extra 64 KiB is room for the form's boundaries and part headers, so that a file of
    // exactly maxUploadBytes still fits once it is wrapped.
    if (segments == QList<QByteArray>{"upload"})
        return m_options.maxUploadBytes + 64 * 1024;
    if (segments == QList<QByteArray>{"ai", "transcribe"})
        return m_options.maxAudioBytes + 64 * 1024;
    return m_options.maxJsonBytes;
}

namespace {
void writeTo(QHttpServerResponder &responder, const HttpResponse &response);
} // namespace

NotesHttpServer::~NotesHttpServer()
{
    // Waits without a time limit while the members are still intact, so that work left in the pool
    // does not run on a half-destroyed server.
    m_hashers.waitForDone();
}

// Gives a route function the same error mapping as dispatch. A code is split at its first colon
// into code and detail: "invalid_field:count" becomes "invalid_field" with the detail "count". A
// code without a colon, or with one in front, is passed on whole. Exceptions other than HttpError
// go through to the caller.
HttpResponse NotesHttpServer::answerOf(const std::function<HttpResponse()> &route)
{
    try {
        return route();
    } catch (const HttpError &e) {
        const qsizetype colon = e.code.indexOf(QLatin1Char(':'));
        if (colon > 0)
            return errorResponse(e.status, e.code.left(colon), e.code.mid(colon + 1));
        return errorResponse(e.status, e.code);
    }
}

// Returns false with the reason in error when the address or port cannot be taken; error must not
// be null, as it is written without a check. On success the base URL is ready for clients to use.
bool NotesHttpServer::start(QString *error)
{
    ConnectionLimits limits;
    limits.maxPerAddress = m_options.maxConnectionsPerAddress;
    limits.headerTimeoutMs = m_options.headerTimeoutMs;
    limits.bodyStallMs = m_options.bodyStallMs;
    limits.idleTimeoutMs = m_options.idleTimeoutMs;
    limits.bodyLimit = [this](const QByteArray &method, const QByteArray &path) { return bodyLimit(method, path); };
    auto *tcp = new GuardedTcpServer(std::move(limits), this);
    if (!tcp->listen(m_options.address, m_options.port)) {
        *error = tcp->errorString();
        // Deleted only after its error text has been copied out, and before bind, so the HTTP
        // server never learns of a socket that is not listening.
        delete tcp;
        return false;
    }
    bind(tcp);
    QString host = m_options.address.toString();
    if (m_options.address == QHostAddress::Any || m_options.address == QHostAddress::AnyIPv4)
        host = QStringLiteral("127.0.0.1");
    else if (m_options.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // The port is read from the socket, not from the options: with port 0 the system chooses one,
    // and it is known only after listen.
    m_baseUrl = QStringLiteral("http://%1:%2").arg(host).arg(tcp->serverPort());
    return true;
}

// None for an unknown token and for an expired one alike. The store is searched by the token's
// hash, and a session is still good in the very millisecond it expires.
std::optional<Session> NotesHttpServer::sessionForToken(const QByteArray &token)
{
    std::optional<Session> s = m_store.sessionByToken(tokenHash(token));
    if (s && s->expiresMs < nowMs())
        return std::nullopt;
    return s;
}

// Qt calls this when handleRequest returns false, which it does only for a refused upgrade.
// Writing again here would put a second answer on the same request.
void NotesHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (isWebSocketUpgrade(request))
        return;  // already answered by handleRequest
    write(request, socket, errorResponse(404, QStringLiteral("not_found")));
}

bool NotesHttpServer::isWebSocketUpgrade(const QHttpServerRequest &request)
{
    return request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

// Status 101 only tells handleRequest to let the upgrade go on; it is not written as a response
// from here. Other statuses are refusals, checked in the order path, token, connection id.
HttpResponse NotesHttpServer::checkUpgrade(const QHttpServerRequest &request)
{
    QString path = request.url().path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path != QLatin1String("/hubs/notes"))
        return errorResponse(404, QStringLiteral("not_found"));
    QByteArray token;
    const QByteArray header = request.value("Authorization");
    const QUrlQuery query = request.query();
    // The header goes first. The query parameter serves clients that cannot set headers on a
    // WebSocket, such as browsers. A Bearer header with nothing after it does not fall back to the
    // query and ends in a 401.
    if (header.startsWith("Bearer "))
        token = header.mid(7).trimmed();
    else if (query.hasQueryItem(QStringLiteral("access_token")))
        token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded).toUtf8();
    const std::optional<Session> session = token.isEmpty() ? std::nullopt : sessionForToken(token);
    if (!session)
        return errorResponse(401, QStringLiteral("unauthorized"));
    // The id is looked up together with the user of the token, so it has to belong to that user's
    // negotiation. A request without an id skips this check and connects directly.
    if (query.hasQueryItem(QStringLiteral("id"))
        && !m_hub->hasPending(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), session->userId))
        return errorResponse(404, QStringLiteral("no_connection_with_that_id"));
    HttpResponse ok;
    ok.status = 101;
    return ok;
}

bool NotesHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (isWebSocketUpgrade(request)) {
        // Returning true lets the upgrade go on; a refusal is answered here and reported as unhandled.
        const HttpResponse refusal = checkUpgrade(request);
        if (refusal.status == 101)
            return true;
        write(request, socket, refusal);
        if (!m_options.quiet)
            qCInfo(lcHttp).noquote() << "[DevServer] refused upgrade" << request.url().path() << refusal.status;
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    HttpRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path(QUrl::FullyDecoded);
    r.segments = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    r.query = request.query();
    r.body = request.body();
    r.headers = request.headers();
    r.peer = socket->peerAddress().toString();

    // The control routes are exempt, so that a rule with the path "*" cannot block the request
    // that would clear it.
    if (m_options.faults && !r.path.startsWith(QLatin1String("/_test/"))) {
        if (const FaultRule *rule = matchFault(r.method, r.path)) {
            // A copy, because the pointer leads to m_firedFault, which the next matching request
            // overwrites.
            const FaultRule fault = *rule;
            if (!m_options.quiet)
                qCInfo(lcHttp).noquote() << "[DevServer] fault on" << r.method << r.path;
            if (fault.close) {
                // Queued so that the socket is not torn down while the HTTP server is still in the
                // middle of handling this request on it. Returning true without writing leaves the
                // client with a closed connection and no answer.
                QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
                return true;
            }
            HttpResponse response;
            // Done before dispatch, so that the route sees a request that never had these headers:
            // stripping Authorization, for example, makes authenticate answer 401.
            r.headers.removeIf([&](const QPair<QByteArray, QByteArray> &h) {
                return std::any_of(fault.stripHeaders.cbegin(), fault.stripHeaders.cend(),
                                   [&](const QByteArray &name) { return name.compare(h.first, Qt::CaseInsensitive) == 0; });
            });
            // With a positive status the route does not run and the store stays as it was. With 0
            // or less the real route runs at once, so its changes are made even though a delay
            // holds back the answer.
            if (fault.status > 0) {
                response.status = fault.status;
                response.body = fault.body.isNull() ? json::write(QCborMap{{QStringLiteral("error"), QStringLiteral("injected_fault")}})
                                                    : fault.body;
                response.contentType = fault.contentType;
            } else {
                response = dispatch(r);
            }
            if (fault.delayMs <= 0) {
                write(request, socket, response);
                return true;
            }
            // Made now, while the request is at hand, and shared because both the timer and a
            // later answer may need it after this function has returned.
            auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
            QPointer<QTcpSocket> alive(socket);
            // The socket is the timer's context, so the timer does not fire once the socket is
            // destroyed. A later answer can still arrive after that, hence the separate check of
            // alive inside.
            QTimer::singleShot(fault.delayMs, socket, [responder, response, alive] {
                if (!response.later) {
                    writeTo(*responder, response);
                    return;
                }
                response.later([responder, alive](const HttpResponse &answer) {
                    if (alive)
                        writeTo(*responder, answer);
                });
            });
            return true;
        }
    }

    // Administration requests pass the key gate: while it is closed (after a wrong key) they wait, in order,
    // without holding up anything else.
    if (!r.segments.isEmpty() && r.segments.first() == QLatin1String("admin") && !m_options.adminKey.isEmpty()) {
        const QString peer = request.remoteAddress().toString();
        AdminGate &gate = m_adminGates[peer];
        // A request also waits when the gate's time has passed but others are still queued, since
        // it would otherwise overtake them. Gates are kept per client address, so one client's
        // wrong key does not delay another.
        if (!gate.waiting.isEmpty() || nowMs() < gate.openAtMs) {
            auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
            const QPointer<QTcpSocket> alive(socket);
            // The request record is captured by value because the original is gone by the time the
            // gate opens. If the client has hung up meanwhile, the entry returns without trying
            // the key.
            gate.waiting.append([this, r, peer, responder, alive]() mutable {
                if (!alive)
                    return;
                const HttpResponse response = answerAdmin(r, peer);
                writeTo(*responder, response);
                if (!m_options.quiet)
                    qCDebug(lcHttp).noquote() << "[DevServer]" << r.method << r.path << response.status << "(held)";
            });
            scheduleAdminGate(peer);
            return true;
        }
        const HttpResponse response = answerAdmin(r, peer);
        write(request, socket, response);
        if (!m_options.quiet)
            qCDebug(lcHttp).noquote() << "[DevServer]" << r.method << r.path << response.status
                                     << QStringLiteral("%1ms").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2);
        return true;
    }

    const HttpResponse response = dispatch(r);
    write(request, socket, response);
    if (!m_options.quiet)
        qCDebug(lcHttp).noquote() << "[DevServer]" << r.method << r.path
                                 << (response.later ? QStringLiteral("answered later") : QString::number(response.status))
                                 << QStringLiteral("%1ms").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2);
    return true;
}

namespace {
// Sends a finished answer in the order HTTP needs: status, headers, body. Content-Length is
// written even for an empty body, as a client on a kept-alive connection needs it to find the end.
// The later callback is not looked at, so callers must handle that case first.
void writeTo(QHttpServerResponder &responder, const HttpResponse &response)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    if (!response.contentType.isEmpty())
        responder.writeHeader("Content-Type", response.contentType);
    for (const auto &h : response.headers)
        responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}
} // namespace

void NotesHttpServer::write(const QHttpServerRequest &request, QTcpSocket *socket, const HttpResponse &response)
{
    if (!response.later) {
        QHttpServerResponder responder = makeResponder(request, socket);
        writeTo(responder, response);
        return;
    }
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> alive(socket);
    // The route keeps this callback until its answer is ready. The responder lives as long as the
    // callback does, but the socket may not, and then the answer is dropped.
    response.later([responder, alive](const HttpResponse &answer) {
        if (alive)
            writeTo(*responder, answer);
    });
}

// Rules are tried in the order they were added and the first match wins; an empty method matches
// any verb. The result points to a member and holds until the next match.
const FaultRule *NotesHttpServer::matchFault(const QByteArray &method, const QString &path)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        FaultRule &rule = m_faults[i];
        if ((!rule.method.isEmpty() && rule.method != method) || !globMatch(rule.pathGlob, path))
            continue;
        // Copied before the rule may be removed from the list, which would leave the reference
        // dangling.
        m_firedFault = rule;
        // A count of 2 drops to 1 on the first match, and on the second reaches 0 and the rule is
        // removed. A negative count is not touched, so that rule stays until the rules are
        // cleared.
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_faults.removeAt(i);
        return &m_firedFault;
    }
    return nullptr;
}

// Text that does not parse and valid JSON that is not an object get different 400 codes. Both are
// thrown, so a handler that goes on has a map.
QCborMap NotesHttpServer::jsonObject(const HttpRequest &r)
{
    QCborValue v;
    try {
        v = json::parse(r.body);
    } catch (const tavrix::RecordError &e) {
        throw HttpError{400, QStringLiteral("malformed_json")};
    }
    if (!v.isMap())
        fail(400, QStringLiteral("expected_json_object"));
    return v.toMap();
}

// Sets r.session or throws a 401, so handlers that run after it may read the session without a
// check. It searches the store itself instead of using sessionForToken because it reports an
// unknown token and an expired one with different codes.
void NotesHttpServer::authenticate(HttpRequest &r)
{
    const QByteArray header = r.header("Authorization");
    if (!header.startsWith("Bearer ") || header.mid(7).trimmed().isEmpty())
        fail(401, QStringLiteral("unauthorized"));
    std::optional<Session> s = m_store.sessionByToken(tokenHash(header.mid(7).trimmed()));
    if (!s)
        fail(401, QStringLiteral("invalid_token"));
    if (s->expiresMs < nowMs())
        fail(401, QStringLiteral("token_expired"));
    // The identity headers describe the device; the token decides which device it is.
    const QString name = QString::fromUtf8(r.header("X-Device-Name")).trimmed();
    // A missing name, one over 200 characters or the one already stored changes nothing, and the
    // request goes on under the old name.
    const bool renamed = !name.isEmpty() && name.size() <= 200 && name != s->deviceName;
    if (renamed)
        s->deviceName = name;
    const qint64 now = nowMs();
    // Saves a store write on most requests of a busy client: with the last one at 5000 ms, a
    // request at 5400 is skipped and one at 6000 is written. A new name is stored at once.
    if (renamed || now - s->lastSeenMs >= 1000)
        m_store.touchDevice(s->deviceRowId, s->deviceName, nowIso(), now);
    r.session = s;
}

// The verb is checked before the token, so a wrong verb gives 405 even to a caller who is not
// signed in. A path that fits no branch falls through to the 404 at the end.
HttpResponse NotesHttpServer::dispatch(HttpRequest &r)
{
    const QStringList &s = r.segments;
    const QByteArray &m = r.method;
    // Only the routes that take files read bodies above the JSON limit (they check their own), whatever
    // type a body claims.
    const bool takesFiles = (s.size() == 1 && s.at(0) == QLatin1String("upload"))
                            || (s.size() == 2 && s.at(0) == QLatin1String("ai") && s.at(1) == QLatin1String("transcribe"));
    try {
        if (!takesFiles && r.body.size() > m_options.maxJsonBytes)
            fail(413, QStringLiteral("payload_too_large"));
        // Has to come before the first segment is read below, since an empty list has none. A GET
        // on the root answers without a token.
        if (s.isEmpty()) {
            if (m == "GET") {
                QCborMap info;
                info.insert(QStringLiteral("name"), QStringLiteral("tavrix-devserver"));
                info.insert(QStringLiteral("status"), QStringLiteral("ok"));
                return jsonResponse(200, info);
            }
            fail(404, QStringLiteral("not_found"));
        }
        const QString &root = s.at(0);
        auto methodNotAllowed = [] { return errorResponse(405, QStringLiteral("method_not_allowed")); };

        if (root == QLatin1String("auth")) {
            if (s.size() == 2 && s[1] == QLatin1String("register"))
                return m == "POST" ? registerUser(r) : methodNotAllowed();
            if (s.size() == 2 && s[1] == QLatin1String("token"))
                return m == "POST" ? token(r) : methodNotAllowed();
            if (s.size() == 2 && s[1] == QLatin1String("devices")) {
                if (m != "GET")
                    return methodNotAllowed();
                authenticate(r);
                return listDevices(r);
            }
            if (s.size() == 3 && s[1] == QLatin1String("devices")) {
                if (m != "DELETE")
                    return methodNotAllowed();
                authenticate(r);
                return deleteDevice(r, s[2]);
            }
            if (s.size() == 2 && s[1] == QLatin1String("account")) {
                if (m != "DELETE")
                    return methodNotAllowed();
                authenticate(r);
                return deleteAccount(r);
            }
            if (s.size() == 3 && ((s[1] == QLatin1String("profile") && s[2] == QLatin1String("image"))
                                  || (s[1] == QLatin1String("workspace") && s[2] == QLatin1String("logo")))) {
                if (m != "POST")
                    return methodNotAllowed();
                authenticate(r);
                // The flag is true for the workspace logo and false for the profile image.
                return setAccountImage(r, s[1] == QLatin1String("workspace"));
            }
        } else if (root == QLatin1String("notes")) {
            if (s.size() == 1) {
                if (m != "GET" && m != "POST")
                    return methodNotAllowed();
                authenticate(r);
                return m == "GET" ? listNotes(r) : createNote(r);
            }
            if (s.size() == 2) {
                if (m != "PUT" && m != "DELETE")
                    return methodNotAllowed();
                authenticate(r);
                return m == "PUT" ? updateNote(r, s[1]) : deleteNote(r, s[1]);
            }
        } else if (root == QLatin1String("categories")) {
            if (s.size() == 1) {
                if (m != "GET" && m != "POST")
                    return methodNotAllowed();
                authenticate(r);
                return m == "GET" ? listCategories(r) : createCategory(r);
            }
            if (s.size() == 2) {
                if (m != "DELETE")
                    return methodNotAllowed();
                authenticate(r);
                return deleteCategory(r, s[1]);
            }
        } else if (root == QLatin1String("upload") && s.size() == 1) {
            if (m != "POST")
                return methodNotAllowed();
            authenticate(r);
            return upload(r);
        } else if (root == QLatin1String("uploads") && s.size() == 2) {
            if (m != "GET")
                return methodNotAllowed();
            return download(s[1]);
        } else if (root == QLatin1String("ai") && s.size() == 2) {
            if (m != "POST")
                return methodNotAllowed();
            authenticate(r);
            return ai(r, s[1]);
        } else if (root == QLatin1String("hubs") && s.size() >= 2 && s[1] == QLatin1String("notes")) {
            if (s.size() == 3 && s[2] == QLatin1String("negotiate")) {
                if (m != "POST")
                    return methodNotAllowed();
                authenticate(r);
                return negotiate(r);
            }
            // Upgrades were handled before dispatch, so a request that gets here is plain HTTP on
            // the hub's address.
            if (s.size() == 2)
                return errorResponse(400, QStringLiteral("websocket_required"));
        } else if (root == QLatin1String("admin")) {
            return admin(r);
        } else if (root == QLatin1String("_test") && m_options.faults) {
            // Without fault controls this branch is not taken, and the path gets the same 404 as
            // an unknown one.
            return faultControl(r);
        }
        fail(404, QStringLiteral("not_found"));
    } catch (const HttpError &e) {
        const qsizetype colon = e.code.indexOf(QLatin1Char(':'));
        if (colon > 0)
            return errorResponse(e.status, e.code.left(colon), e.code.mid(colon + 1));
        return errorResponse(e.status, e.code);
    }
}

HttpResponse NotesHttpServer::negotiate(const HttpRequest &r)
{
    bool ok = false;
    // A missing or unreadable version counts as 0.
    const int version = r.query.queryItemValue(QStringLiteral("negotiateVersion")).toInt(&ok);
    return jsonResponse(200, m_hub->negotiate(*r.session, ok ? version : 0));
}

// ---- fault controls (only with --enable-fault-controls)

HttpResponse NotesHttpServer::faultControl(const HttpRequest &r)
{
    const QStringList &s = r.segments;
    if (s.size() == 2 && s[1] == QLatin1String("faults")) {
        if (r.method == "DELETE") {
            m_faults.clear();
            return noContent();
        }
        if (r.method == "POST") {
            const QCborMap body = jsonObject(r);
            FaultRule rule;
            // Upper-cased because matchFault compares exactly: "get" is stored as "GET". Without a
            // method the rule applies to every verb.
            rule.method = optionalText(body, "method").value_or(QString()).toUpper().toLatin1();
            rule.pathGlob = text(body, "path");
            rule.remaining = int(body.value(QStringLiteral("count")).toInteger(1));
            // The default of 500 replaces the route's answer. A rule meant to delay the real
            // answer, or to strip headers from the request, has to send status 0 so that the route
            // runs.
            rule.status = int(body.value(QStringLiteral("status")).toInteger(500));
            rule.delayMs = int(body.value(QStringLiteral("delayMs")).toInteger(0));
            rule.close = body.value(QStringLiteral("close")).toBool(false);
            if (body.contains(QStringLiteral("body")))
                rule.body = json::write(body.value(QStringLiteral("body")));
            // A body that is not JSON, as a captive portal would send it.
            if (const auto raw = optionalText(body, "rawBody"))
                rule.body = raw->toUtf8();
            if (const auto type = optionalText(body, "contentType"))
                rule.contentType = type->toLatin1();
            for (const QCborValue &name : body.value(QStringLiteral("stripHeaders")).toArray())
                rule.stripHeaders.append(name.toString().toLatin1());
            // matchFault counts down only from positive values, so a rule stored with 0 would
            // never run out. A negative count is the accepted way to ask for that.
            if (rule.remaining == 0)
                fail(400, QStringLiteral("invalid_field:count"));
            m_faults.append(rule);
            return jsonResponse(201, QCborMap{{QStringLiteral("rules"), qint64(m_faults.size())}});
        }
    }
    if (s.size() == 3 && s[1] == QLatin1String("hub") && s[2] == QLatin1String("drop") && r.method == "POST") {
        m_hub->dropAll();
        return noContent();
    }
    if (s.size() == 2 && s[1] == QLatin1String("hub") && r.method == "GET")
        return jsonResponse(200, QCborMap{{QStringLiteral("connections"), m_hub->connectionCount()}});
    if (s.size() == 3 && s[1] == QLatin1String("hub") && s[2] == QLatin1String("faults"))
        return hubFaultControl(r);
    fail(404, QStringLiteral("not_found"));
}

// GET: the hub connections taken over so far; POST {"dropOn": method}: that hub method drops the socket
// ("" or null: none does).
HttpResponse NotesHttpServer::hubFaultControl(const HttpRequest &r)
{
    if (r.method == "POST") {
        const QCborMap body = jsonObject(r);
        const QCborValue method = body.value(QStringLiteral("dropOn"));
        // A missing dropOn is neither a string nor null, so it is refused instead of quietly
        // switching the fault off. Null passes and becomes an empty string, which does switch it
        // off.
        if (!method.isString() && !method.isNull())
            fail(400, QStringLiteral("invalid_field:dropOn"));
        m_hubFaults->setDropOn(method.toString());
    } else if (r.method != "GET") {
        return errorResponse(405, QStringLiteral("method_not_allowed"));
    }
    // Reached by GET and POST alike, so a POST answers with the setting it has just made.
    return jsonResponse(200, QCborMap{{QStringLiteral("opened"), m_hubFaults->opened()},
                                      {QStringLiteral("dropOn"), m_hubFaults->dropOn()}});
}

} // namespace devserver
