#include "notes_http_server.h"

#include "connection_guard.h"

#include "assistant.h"
#include "multipart.h"
#include "passwords.h"

#include "models/json_read.h"
#include "models/note.h"
#include "models/note_category.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHttp, "tavrix.devserver.http")

namespace devserver {

using tavrix::DateTime;
using tavrix::Note;
using tavrix::NoteCategory;
namespace json = tavrix::json;

namespace {

[[noreturn]] void fail(int status, const QString &code) { throw HttpError{status, code}; }

QString nowIso() { return DateTime::nowUtc().toIso8601(); }
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

HttpResponse jsonResponse(int status, const QCborValue &value)
{
    HttpResponse r;
    r.status = status;
    r.body = json::write(value);
    return r;
}

// A JSON object with these members, in this order.
QCborMap object(std::initializer_list<std::pair<QString, QCborValue>> members)
{
    QCborMap m;
    for (const auto &[key, value] : members)
        m.insert(key, value);
    return m;
}

HttpResponse errorResponse(int status, const QString &code, const QString &detail = QString())
{
    QCborMap m;
    m.insert(QStringLiteral("error"), code);
    if (!detail.isEmpty())
        m.insert(QStringLiteral("detail"), detail);
    return jsonResponse(status, m);
}

HttpResponse noContent()
{
    HttpResponse r;
    r.status = 204;
    r.contentType.clear();
    return r;
}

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

QByteArray randomToken(int bytes)
{
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray raw(reinterpret_cast<const char *>(words.constData()), bytes);
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray tokenHash(const QByteArray &token) { return QCryptographicHash::hash(token, QCryptographicHash::Sha256); }

// A required text field.
QString text(const QCborMap &o, const char *key)
{
    const QCborValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        throw HttpError{400, QStringLiteral("missing_field:") + QLatin1String(key)};
    if (!v.isString())
        throw HttpError{400, QStringLiteral("invalid_field:") + QLatin1String(key)};
    return v.toString();
}

// An optional text field; none when absent or null.
std::optional<QString> optionalText(const QCborMap &o, const char *key)
{
    const QCborValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw HttpError{400, QStringLiteral("invalid_field:") + QLatin1String(key)};
    return v.toString();
}

QStringList textList(const QCborMap &o, const char *key)
{
    const QCborValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw HttpError{400, QStringLiteral("invalid_field:") + QLatin1String(key)};
    QStringList out;
    for (const QCborValue &e : v.toArray())
        out.append(json::textForm(e));
    return out;
}

std::optional<qint64> parseId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

bool globMatch(const QString &glob, const QString &path)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(glob).replace(QStringLiteral("\\*"), QStringLiteral(".*"))));
    return re.match(path).hasMatch();
}

QString moderationStatus(const QString &title, const QString &content)
{
    static const QStringList flaggedWords = {"spam", "scam", "casino", "viagra", "phishing", "hack",
                                             "dolandırıcılık", "kumar", "bahis"};
    const QString all = (title + QLatin1Char(' ') + content).toLower();
    for (const QString &w : flaggedWords) {
        const QRegularExpression re(QStringLiteral("(^|[^\\p{L}])") + w + QStringLiteral("([^\\p{L}]|$)"));
        if (re.match(all).hasMatch())
            return QStringLiteral("flagged");
    }
    if (all.count(QStringLiteral("http://")) + all.count(QStringLiteral("https://")) >= 3)
        return QStringLiteral("reported");
    return QStringLiteral("normal");
}

} // namespace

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
    m_hashers.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    m_hub = std::make_unique<NotesHub>(
        [this](const QByteArray &token) { return sessionForToken(token); },
        [this](qint64 userId, qint64 noteId) { return m_store.note(userId, noteId).has_value(); },
        options.hubPingMs, options.hubTimeoutMs);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections())
            m_hub->accept(nextPendingWebSocketConnection());
    });
}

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
    m_hashers.waitForDone();
}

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

template<typename Hash, typename Done>
HttpResponse NotesHttpServer::hashThen(qint64 delayMs, Hash hash, Done done)
{
    HttpResponse response;
    response.later = [this, delayMs, hash = std::move(hash), done = std::move(done)](auto send) {
        auto start = [this, hash, done, send] {
            m_hashers.start([this, hash, done, send] {
                const auto result = hash();
                QMetaObject::invokeMethod(this, [done, send, result] { send(answerOf([&] { return done(result); })); },
                                          Qt::QueuedConnection);
            });
        };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, start);
        else
            start();
    };
    return response;
}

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
        delete tcp;
        return false;
    }
    bind(tcp);
    QString host = m_options.address.toString();
    if (m_options.address == QHostAddress::Any || m_options.address == QHostAddress::AnyIPv4)
        host = QStringLiteral("127.0.0.1");
    else if (m_options.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    m_baseUrl = QStringLiteral("http://%1:%2").arg(host).arg(tcp->serverPort());
    return true;
}

std::optional<Session> NotesHttpServer::sessionForToken(const QByteArray &token)
{
    std::optional<Session> s = m_store.sessionByToken(tokenHash(token));
    if (s && s->expiresMs < nowMs())
        return std::nullopt;
    return s;
}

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
    if (header.startsWith("Bearer "))
        token = header.mid(7).trimmed();
    else if (query.hasQueryItem(QStringLiteral("access_token")))
        token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded).toUtf8();
    const std::optional<Session> session = token.isEmpty() ? std::nullopt : sessionForToken(token);
    if (!session)
        return errorResponse(401, QStringLiteral("unauthorized"));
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

    if (m_options.faults && !r.path.startsWith(QLatin1String("/_test/"))) {
        if (const FaultRule *rule = matchFault(r.method, r.path)) {
            const FaultRule fault = *rule;
            if (!m_options.quiet)
                qCInfo(lcHttp).noquote() << "[DevServer] fault on" << r.method << r.path;
            if (fault.close) {
                QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
                return true;
            }
            HttpResponse response;
            r.headers.removeIf([&](const QPair<QByteArray, QByteArray> &h) {
                return std::any_of(fault.stripHeaders.cbegin(), fault.stripHeaders.cend(),
                                   [&](const QByteArray &name) { return name.compare(h.first, Qt::CaseInsensitive) == 0; });
            });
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
            auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
            QPointer<QTcpSocket> alive(socket);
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
        if (!gate.waiting.isEmpty() || nowMs() < gate.openAtMs) {
            auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
            const QPointer<QTcpSocket> alive(socket);
            gate.waiting.append([this, r, peer, responder, alive]() mutable {
                if (!alive)
                    return;
                const HttpResponse response = answerAdmin(r, peer);
                writeTo(*responder, response);
                if (!m_options.quiet)
                    qCInfo(lcHttp).noquote() << "[DevServer]" << r.method << r.path << response.status << "(held)";
            });
            scheduleAdminGate(peer);
            return true;
        }
        const HttpResponse response = answerAdmin(r, peer);
        write(request, socket, response);
        if (!m_options.quiet)
            qCInfo(lcHttp).noquote() << "[DevServer]" << r.method << r.path << response.status
                                     << QStringLiteral("%1ms").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2);
        return true;
    }

    const HttpResponse response = dispatch(r);
    write(request, socket, response);
    if (!m_options.quiet)
        qCInfo(lcHttp).noquote() << "[DevServer]" << r.method << r.path
                                 << (response.later ? QStringLiteral("answered later") : QString::number(response.status))
                                 << QStringLiteral("%1ms").arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2);
    return true;
}

namespace {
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
    response.later([responder, alive](const HttpResponse &answer) {
        if (alive)
            writeTo(*responder, answer);
    });
}

const FaultRule *NotesHttpServer::matchFault(const QByteArray &method, const QString &path)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        FaultRule &rule = m_faults[i];
        if ((!rule.method.isEmpty() && rule.method != method) || !globMatch(rule.pathGlob, path))
            continue;
        m_firedFault = rule;
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_faults.removeAt(i);
        return &m_firedFault;
    }
    return nullptr;
}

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
    const bool renamed = !name.isEmpty() && name.size() <= 200 && name != s->deviceName;
    if (renamed)
        s->deviceName = name;
    const qint64 now = nowMs();
    if (renamed || now - s->lastSeenMs >= 1000)
        m_store.touchDevice(s->deviceRowId, s->deviceName, nowIso(), now);
    r.session = s;
}

bool NotesHttpServer::adminKeyMatches(const HttpRequest &r) const
{
    const QByteArray given = r.header("X-Admin-Key");
    const QByteArray expected = m_options.adminKey.toUtf8();
    // Compare hashes so the time taken says nothing about the key.
    return !given.isEmpty() && !expected.isEmpty()
        && passwords::constantTimeEquals(tokenHash(given), tokenHash(expected));
}

void NotesHttpServer::requireAdmin(const HttpRequest &r)
{
    if (m_options.adminKey.isEmpty())
        fail(403, QStringLiteral("admin_disabled"));
    // A refused key is not told apart from a missing one.
    if (!adminKeyMatches(r))
        fail(401, QStringLiteral("unauthorized"));
}

qint64 NotesHttpServer::adminRetryDelayMs(int failures) const
{
    const qint64 base = m_options.adminRetryDelayMs;
    if (base <= 0 || failures <= 0)
        return 0;
    const qint64 cap = std::max<qint64>(base, kAdminRetryDelayCapMs);
    return std::min(cap, base << std::min(failures - 1, 20));
}

HttpResponse NotesHttpServer::answerAdmin(HttpRequest &r, const QString &peer)
{
    AdminGate &gate = m_adminGates[peer];
    if (adminKeyMatches(r)) {
        gate.failures = 0;
        gate.openAtMs = 0;
    } else if (!r.header("X-Admin-Key").isEmpty()) {
        // Each wrong key in a row makes the next check from this address wait longer.
        ++gate.failures;
        gate.openAtMs = nowMs() + adminRetryDelayMs(gate.failures);
    }
    return dispatch(r);
}

void NotesHttpServer::scheduleAdminGate(const QString &peer)
{
    AdminGate &gate = m_adminGates[peer];
    if (gate.timerArmed || gate.waiting.isEmpty())
        return;
    gate.timerArmed = true;
    QTimer::singleShot(std::max<qint64>(0, gate.openAtMs - nowMs()), this, [this, peer] {
        AdminGate &g = m_adminGates[peer];
        g.timerArmed = false;
        // One held request at a time: its answer may move the gate's opening again.
        if (!g.waiting.isEmpty() && nowMs() >= g.openAtMs) {
            const std::function<void()> next = g.waiting.takeFirst();
            next();
        }
        scheduleAdminGate(peer);
    });
}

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
            if (s.size() == 2)
                return errorResponse(400, QStringLiteral("websocket_required"));
        } else if (root == QLatin1String("admin")) {
            return admin(r);
        } else if (root == QLatin1String("_test") && m_options.faults) {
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

// ---- accounts

HttpResponse NotesHttpServer::registerUser(const HttpRequest &r)
{
    const QCborMap body = jsonObject(r);
    const QString username = text(body, "username").trimmed();
    const QString password = text(body, "password");
    const QString deviceId = optionalText(body, "deviceId").value_or(QString());
    const QCborValue tracking = body.value(QStringLiteral("trackingAccepted"));
    if (!tracking.isUndefined() && !tracking.isNull() && !tracking.isBool())
        fail(400, QStringLiteral("invalid_field:trackingAccepted"));
    if (username.size() < 3 || username.size() > 64)
        fail(400, QStringLiteral("invalid_username"));
    if (password.size() < 6 || password.size() > 1024)
        fail(400, QStringLiteral("weak_password"));
    if (m_store.userByName(username))
        fail(409, QStringLiteral("username_taken"));

    const int iterations = m_options.pbkdf2Iterations;
    const bool tracked = tracking.toBool();
    return hashThen(
        0,
        [password, iterations] {
            const QByteArray salt = passwords::salt();
            return std::pair(salt, passwords::hash(password, salt, iterations));
        },
        [this, username, deviceId, tracked](const std::pair<QByteArray, QByteArray> &hashed) {
            return createAccount(username, deviceId, tracked, hashed.first, hashed.second);
        });
}

HttpResponse NotesHttpServer::createAccount(const QString &username, const QString &deviceId, bool tracked,
                                            const QByteArray &salt, const QByteArray &hash)
{
    m_store.begin();
    const std::optional<UserRow> user = m_store.createUser(username, salt, hash, m_options.pbkdf2Iterations,
                                                           m_options.autoApprove, tracked, deviceId, nowIso());
    if (!user) {
        m_store.rollback();
        fail(409, QStringLiteral("username_taken"));
    }
    // A new account starts with the general built-in categories.
    const QList<NoteCategory> &defaults = NoteCategory::defaults();
    for (int i = 0; i < 8 && i < defaults.size(); ++i) {
        const NoteCategory &c = defaults.at(i);
        m_store.insertCategory(user->id, CategoryRow{c.id, c.name, c.icon, NoteCategory::colorToHex(c.color)});
    }
    m_store.commit();

    QCborMap reply;
    reply.insert(QStringLiteral("userNumber"), user->userNumber);
    reply.insert(QStringLiteral("message"), user->approved ? QStringLiteral("Account created.")
                                                            : QStringLiteral("Account created; waiting for approval."));
    return jsonResponse(201, reply);
}

HttpResponse NotesHttpServer::token(const HttpRequest &r)
{
    const QCborMap body = jsonObject(r);
    const QString username = text(body, "username").trimmed();
    const QString password = text(body, "password");
    const QString deviceId = text(body, "deviceId").trimmed();
    QString deviceName = optionalText(body, "deviceName").value_or(QString()).trimmed();
    if (deviceId.isEmpty() || deviceId.size() > 200)
        fail(400, QStringLiteral("invalid_field:deviceId"));
    if (deviceName.isEmpty())
        deviceName = deviceId;
    deviceName = deviceName.left(200);

    // The hash runs off the server's thread; an unknown name costs the same work, so timing does not tell
    // which names exist. Repeated failures wait first.
    const std::optional<UserRow> user = m_store.userByName(username);
    const int iterations = m_options.pbkdf2Iterations;
    const qint64 wait = m_signInThrottle.delayMs(username, r.peer, nowMs());
    return hashThen(
        wait,
        [user, password, iterations] {
            if (!user) {
                passwords::hash(password, passwords::salt(), iterations);
                return false;
            }
            return passwords::verify(password, user->salt, user->hash, user->iterations);
        },
        [this, r, username, deviceId, deviceName](bool matches) {
            return signIn(r, username, deviceId, deviceName, matches);
        });
}

HttpResponse NotesHttpServer::signIn(const HttpRequest &r, const QString &username, const QString &deviceId,
                                     const QString &deviceName, bool passwordMatches)
{
    // Read again: the account may have changed while its password was checked.
    const std::optional<UserRow> user = m_store.userByName(username);
    if (!user || !passwordMatches) {
        m_signInThrottle.failed(username, r.peer, nowMs());
        fail(401, QStringLiteral("invalid_credentials"));
    }
    m_signInThrottle.succeeded(username);
    if (!user->approved)
        fail(403, QStringLiteral("pending_approval"));
    if (m_options.deviceLimit > 0 && !m_store.device(user->id, deviceId)
        && m_store.deviceCount(user->id) >= m_options.deviceLimit)
        fail(403, QStringLiteral("device_limit_reached"));

    const QByteArray token = randomToken(32);
    const qint64 expires = nowMs() + m_options.tokenLifetimeSecs * 1000;
    const QByteArray old = m_store.signInDevice(user->id, deviceId, deviceName, tokenHash(token), expires, nowIso());
    if (!old.isEmpty())
        m_hub->dropToken(old);

    QCborMap reply;
    reply.insert(QStringLiteral("token"), QString::fromLatin1(token));
    reply.insert(QStringLiteral("expiresAtUtc"),
                 DateTime::fromMicrosecondsSinceEpoch(expires * 1000, true).toIso8601());
    reply.insert(QStringLiteral("userNumber"), user->userNumber);
    reply.insert(QStringLiteral("username"), user->username);
    if (!user->profileImageUrl.isEmpty())
        reply.insert(QStringLiteral("profileImageUrl"), user->profileImageUrl);
    if (!user->workspaceLogoUrl.isEmpty())
        reply.insert(QStringLiteral("workspaceLogoUrl"), user->workspaceLogoUrl);
    return jsonResponse(200, reply);
}

static QCborMap deviceJson(const DeviceRow &d)
{
    return object({{QStringLiteral("deviceId"), d.deviceId},
                   {QStringLiteral("deviceName"), d.deviceName},
                   {QStringLiteral("lastSeenAt"), d.lastSeenAt},
                   {QStringLiteral("lastUsedAt"), d.lastUsedAt},
                   {QStringLiteral("createdAt"), d.createdAt}});
}

HttpResponse NotesHttpServer::listDevices(const HttpRequest &r)
{
    QCborArray out;
    for (const DeviceRow &d : m_store.devices(r.session->userId)) {
        QCborMap m = deviceJson(d);
        m.insert(QStringLiteral("isCurrent"), d.deviceId == r.session->deviceId);
        out.append(m);
    }
    return jsonResponse(200, out);
}

HttpResponse NotesHttpServer::deleteDevice(const HttpRequest &r, const QString &deviceId)
{
    const std::optional<QByteArray> hash = m_store.deleteDevice(r.session->userId, deviceId);
    if (!hash)
        fail(404, QStringLiteral("not_found"));
    m_hub->dropToken(*hash);
    return noContent();
}

HttpResponse NotesHttpServer::deleteAccount(const HttpRequest &r)
{
    m_store.deleteUser(r.session->userId);
    m_hub->dropUser(r.session->userId);
    return noContent();
}

HttpResponse NotesHttpServer::setAccountImage(const HttpRequest &r, bool logo)
{
    const QCborMap body = jsonObject(r);
    const QString url = text(body, "imageUrl").trimmed();
    // A web address or nothing: no javascript:, data: or file: address reaches another client.
    const QUrl parsed(url, QUrl::StrictMode);
    const bool web = parsed.isValid() && !parsed.host().isEmpty()
                     && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"));
    if (url.size() > 2048 || (!url.isEmpty() && !web))
        fail(400, QStringLiteral("invalid_field:imageUrl"));
    if (logo)
        m_store.setWorkspaceLogo(r.session->userId, url);
    else
        m_store.setProfileImage(r.session->userId, url);
    QCborMap reply;
    reply.insert(logo ? QStringLiteral("workspaceLogoUrl") : QStringLiteral("profileImageUrl"), url);
    return jsonResponse(200, reply);
}

QString NotesHttpServer::publicBaseUrl(const HttpRequest &r) const
{
    // The address the client used, so the file is reachable from where the client is.
    static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
    const QString host = QString::fromLatin1(r.header("Host"));
    if (!host.isEmpty() && hostRe.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return m_baseUrl;
}

// The form's part named "file"; a body that is no such form is refused.
FormPart NotesHttpServer::filePart(const HttpRequest &r)
{
    const auto parts = parseMultipart(r.header("Content-Type"), r.body);
    if (!parts)
        fail(400, QStringLiteral("invalid_multipart"));
    const auto it = std::find_if(parts->cbegin(), parts->cend(),
                                 [](const FormPart &p) { return p.name == QLatin1String("file"); });
    if (it == parts->cend())
        fail(400, QStringLiteral("missing_field:file"));
    return *it;
}

HttpResponse NotesHttpServer::upload(const HttpRequest &r)
{
    if (r.body.size() > m_options.maxUploadBytes + 64 * 1024)
        fail(413, QStringLiteral("file_too_large"));
    const FormPart file = filePart(r);
    if (file.data.size() > m_options.maxUploadBytes)
        fail(413, QStringLiteral("file_too_large"));

    // The stored name is random; the sent name only suggests the type.
    static const QRegularExpression extRe(QStringLiteral("\\.([A-Za-z0-9]{1,8})$"));
    const auto ext = extRe.match(file.filename);
    QString name = QString::fromLatin1(randomToken(18));
    if (ext.hasMatch())
        name += QLatin1Char('.') + ext.captured(1).toLower();
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(file.filename, file.data);
    if (!m_store.insertUpload(name, r.session->userId, file.filename.left(255), mime.name(), file.data, nowIso()))
        fail(500, QStringLiteral("storage_failed"));
    QCborMap reply;
    reply.insert(QStringLiteral("url"), publicBaseUrl(r) + QStringLiteral("/uploads/") + name);
    reply.insert(QStringLiteral("fileName"), file.filename);
    reply.insert(QStringLiteral("size"), qint64(file.data.size()));
    return jsonResponse(201, reply);
}

HttpResponse NotesHttpServer::download(const QString &name)
{
    const std::optional<UploadRow> u = m_store.upload(name);
    if (!u)
        fail(404, QStringLiteral("not_found"));
    HttpResponse r;
    r.body = u->data;
    const bool inlineSafe = (u->mime.startsWith(QLatin1String("image/")) && u->mime != QLatin1String("image/svg+xml"))
                            || u->mime.startsWith(QLatin1String("audio/"));
    r.contentType = inlineSafe ? u->mime.toLatin1() : QByteArray("application/octet-stream");
    r.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    if (!inlineSafe)
        r.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment")));
    return r;
}

// ---- notes

HttpResponse NotesHttpServer::listNotes(const HttpRequest &r)
{
    int limit = 200;
    if (r.query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 1000)
            fail(400, QStringLiteral("invalid_limit"));
    }
    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    QByteArray out = "[";
    int count = 0;
    // Without a search the database applies the limit.
    for (const NoteRow &n : m_store.notes(r.session->userId, q.isEmpty() ? limit : -1)) {
        if (!q.isEmpty() && !n.title.contains(q, Qt::CaseInsensitive) && !n.content.contains(q, Qt::CaseInsensitive))
            continue;
        if (count++)
            out += ',';
        out += n.json;
        if (count >= limit)
            break;
    }
    out += ']';
    HttpResponse resp;
    resp.body = out;
    return resp;
}

static Note readNote(const QCborMap &body)
{
    try {
        return Note::fromJson(body);
    } catch (const tavrix::RecordError &e) {
        throw HttpError{400, QStringLiteral("invalid_note:") + e.message()};
    }
}

HttpResponse NotesHttpServer::createNote(const HttpRequest &r)
{
    Note note = readNote(jsonObject(r));
    // A create sent again with the same key (its first answer was lost) answers the note it made.
    const QString key = QString::fromUtf8(r.header("Idempotency-Key")).trimmed();
    if (key.size() > 200)
        fail(400, QStringLiteral("invalid_field:Idempotency-Key"));
    if (!key.isEmpty()) {
        if (const auto made = m_store.createdNoteId(r.session->userId, key)) {
            if (const std::optional<NoteRow> stored = m_store.note(r.session->userId, *made)) {
                HttpResponse resp;
                resp.body = stored->json;
                return resp;
            }
        }
    }
    m_store.begin();
    note.id = m_store.nextNoteId();
    note.deviceId = r.session->deviceId;
    note.deviceName = r.session->deviceName;
    const QByteArray text = json::write(note.toJson());
    const NoteRow row{note.id, r.session->userId, note.title, note.content, note.isArchived,
                      note.createdAt.toIso8601(), text};
    if (!m_store.insertNote(r.session->userId, row, nowMs())
        || (!key.isEmpty() && !m_store.rememberCreate(r.session->userId, key, note.id))) {
        m_store.rollback();
        fail(500, QStringLiteral("storage_failed"));
    }
    m_store.commit();
    m_hub->noteUpdated(r.session->userId, r.session->deviceId, text);
    HttpResponse resp;
    resp.status = 201;
    resp.body = text;
    return resp;
}

HttpResponse NotesHttpServer::updateNote(const HttpRequest &r, const QString &idText)
{
    const std::optional<qint64> id = parseId(idText);
    if (!id)
        fail(404, QStringLiteral("not_found"));
    Note note = readNote(jsonObject(r));
    const std::optional<NoteRow> stored = m_store.note(r.session->userId, *id);
    if (!stored)
        fail(404, QStringLiteral("not_found"));
    note.id = *id;
    // The creation time stays the server's.
    if (const auto created = DateTime::parse(stored->createdAt))
        note.createdAt = *created;
    note.deviceId = r.session->deviceId;
    note.deviceName = r.session->deviceName;
    const QByteArray text = json::write(note.toJson());
    const NoteRow row{note.id, r.session->userId, note.title, note.content, note.isArchived,
                      note.createdAt.toIso8601(), text};
    if (!m_store.updateNote(r.session->userId, row, nowMs()))
        fail(404, QStringLiteral("not_found"));
    m_hub->noteUpdated(r.session->userId, r.session->deviceId, text);
    HttpResponse resp;
    resp.body = text;
    return resp;
}

HttpResponse NotesHttpServer::deleteNote(const HttpRequest &r, const QString &idText)
{
    const std::optional<qint64> id = parseId(idText);
    if (!id || !m_store.deleteNote(r.session->userId, *id))
        fail(404, QStringLiteral("not_found"));
    m_hub->noteDeleted(r.session->userId, r.session->deviceId, *id);
    return noContent();
}

// ---- categories

static QCborMap categoryJson(const CategoryRow &c)
{
    return object({{QStringLiteral("id"), c.id},
                   {QStringLiteral("name"), c.name},
                   {QStringLiteral("icon"), c.icon},
                   {QStringLiteral("color"), c.color}});
}

HttpResponse NotesHttpServer::listCategories(const HttpRequest &r)
{
    QCborArray out;
    for (const CategoryRow &c : m_store.categories(r.session->userId))
        out.append(categoryJson(c));
    return jsonResponse(200, out);
}

HttpResponse NotesHttpServer::createCategory(const HttpRequest &r)
{
    const QCborMap body = jsonObject(r);
    const QString name = text(body, "name").trimmed();
    if (name.isEmpty() || name.size() > 100)
        fail(400, QStringLiteral("invalid_field:name"));
    const QString icon = NoteCategory::iconFromName(optionalText(body, "icon").value_or(QStringLiteral("category")));
    const QRgb color = NoteCategory::parseColor(optionalText(body, "color").value_or(QStringLiteral("#22D3EE")));
    const CategoryRow row{QStringLiteral("cat-") + QString::fromLatin1(randomToken(9)), name, icon,
                          NoteCategory::colorToHex(color)};
    if (!m_store.insertCategory(r.session->userId, row))
        fail(500, QStringLiteral("storage_failed"));
    return jsonResponse(201, categoryJson(row));
}

HttpResponse NotesHttpServer::deleteCategory(const HttpRequest &r, const QString &id)
{
    if (!m_store.deleteCategory(r.session->userId, id))
        fail(404, QStringLiteral("not_found"));
    return noContent();
}

// ---- assistant

HttpResponse NotesHttpServer::ai(const HttpRequest &r, const QString &action)
{
    if (action == QLatin1String("transcribe")) {
        if (r.body.size() > m_options.maxAudioBytes + 64 * 1024)
            fail(413, QStringLiteral("file_too_large"));
        const FormPart file = filePart(r);
        QCborMap reply;
        reply.insert(QStringLiteral("text"), assistant::transcribe(file.filename, file.data));
        return jsonResponse(200, reply);
    }
    const QCborMap body = jsonObject(r);
    QCborMap reply;
    if (action == QLatin1String("summarize")) {
        reply.insert(QStringLiteral("summary"), assistant::summarize(text(body, "content")));
    } else if (action == QLatin1String("analyze")) {
        reply = assistant::analyze(text(body, "content"), textList(body, "availableCategories"));
    } else if (action == QLatin1String("rewrite")) {
        const QString content = text(body, "content");
        const QString mode = text(body, "mode");
        const std::optional<QString> out = assistant::rewrite(content, mode);
        if (!out)
            fail(400, QStringLiteral("unknown_mode"));
        reply.insert(QStringLiteral("rewrittenContent"), *out);
        reply.insert(QStringLiteral("mode"), mode);
    } else if (action == QLatin1String("categorize")) {
        const auto name = assistant::categorize(text(body, "content"), textList(body, "availableCategories"));
        reply.insert(QStringLiteral("categoryId"), name ? QCborValue(*name) : QCborValue(nullptr));
    } else if (action == QLatin1String("categorize-batch")) {
        const QCborValue notes = body.value(QStringLiteral("notes"));
        if (!notes.isArray())
            fail(400, notes.isUndefined() ? QStringLiteral("missing_field:notes") : QStringLiteral("invalid_field:notes"));
        const QStringList names = textList(body, "availableCategories");
        QCborArray out;
        for (const QCborValue &n : notes.toArray()) {
            if (!n.isMap())
                fail(400, QStringLiteral("invalid_field:notes"));
            const QCborMap note = n.toMap();
            const QCborValue id = note.value(QStringLiteral("id"));
            if (!id.isInteger() && !id.isDouble())
                fail(400, QStringLiteral("invalid_field:notes.id"));
            const auto name = assistant::categorize(optionalText(note, "content").value_or(QString()), names);
            QCborMap item;
            item.insert(QStringLiteral("id"), id.isInteger() ? id : QCborValue(qint64(id.toDouble())));
            item.insert(QStringLiteral("category"), name ? QCborValue(*name) : QCborValue(nullptr));
            out.append(item);
        }
        return jsonResponse(200, out);
    } else {
        fail(404, QStringLiteral("not_found"));
    }
    return jsonResponse(200, reply);
}

HttpResponse NotesHttpServer::negotiate(const HttpRequest &r)
{
    bool ok = false;
    const int version = r.query.queryItemValue(QStringLiteral("negotiateVersion")).toInt(&ok);
    return jsonResponse(200, m_hub->negotiate(*r.session, ok ? version : 0));
}

// ---- administration

HttpResponse NotesHttpServer::admin(const HttpRequest &r)
{
    const QStringList &s = r.segments;
    const QByteArray &m = r.method;
    requireAdmin(r);
    if (s.size() == 2 && s[1] == QLatin1String("stats") && m == "GET") {
        const qint64 dayStart = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
        QCborMap stats;
        stats.insert(QStringLiteral("totalUsers"), m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM users")));
        stats.insert(QStringLiteral("pendingUsers"),
                     m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE approved = 0")));
        stats.insert(QStringLiteral("totalNotes"), m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")));
        stats.insert(QStringLiteral("archivedNotes"),
                     m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE archived = 1")));
        stats.insert(QStringLiteral("todayActiveUsers"),
                     m_store.scalar(QStringLiteral("SELECT COUNT(DISTINCT user_id) FROM devices WHERE last_seen_ms >= ?"),
                                    {dayStart}));
        stats.insert(QStringLiteral("serverUptimeHours"), double(m_uptime.elapsed()) / 3600000.0);
        QList<QPair<int, UserRow>> ranked;
        for (const UserRow &u : m_store.users())
            ranked.append({m_store.noteCount(u.id), u});
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QCborArray top;
        for (int i = 0; i < ranked.size() && i < 5; ++i) {
            QCborMap t;
            t.insert(QStringLiteral("username"), ranked.at(i).second.username);
            t.insert(QStringLiteral("noteCount"), ranked.at(i).first);
            top.append(t);
        }
        stats.insert(QStringLiteral("topUsers"), top);
        return jsonResponse(200, stats);
    }
    if (s.size() == 2 && s[1] == QLatin1String("users") && m == "GET") {
        QCborArray out;
        for (const UserRow &u : m_store.users()) {
            const QList<DeviceRow> devices = m_store.devices(u.id);
            out.append(object({{QStringLiteral("userNumber"), u.userNumber},
                               {QStringLiteral("username"), u.username},
                               {QStringLiteral("deviceId"), devices.isEmpty() ? u.firstDeviceId : devices.last().deviceId},
                               {QStringLiteral("noteCount"), m_store.noteCount(u.id)},
                               {QStringLiteral("isApproved"), u.approved},
                               {QStringLiteral("createdAt"), u.createdAt},
                               {QStringLiteral("deviceCount"), qint64(devices.size())}}));
        }
        return jsonResponse(200, out);
    }
    if (s.size() == 3 && s[1] == QLatin1String("users")
        && (s[2] == QLatin1String("approve") || s[2] == QLatin1String("delete"))) {
        if (m != "POST")
            return errorResponse(405, QStringLiteral("method_not_allowed"));
        const QCborMap body = jsonObject(r);
        const QCborValue number = body.value(QStringLiteral("userNumber"));
        if (!number.isString() && !number.isInteger())
            fail(400, QStringLiteral("missing_field:userNumber"));
        const std::optional<UserRow> user = m_store.userByNumber(json::textForm(number));
        if (!user)
            fail(404, QStringLiteral("not_found"));
        if (s[2] == QLatin1String("approve")) {
            m_store.setApproved(user->id, true);
        } else {
            m_store.deleteUser(user->id);
            m_hub->dropUser(user->id);
        }
        return jsonResponse(200, QCborMap{{QStringLiteral("userNumber"), user->userNumber}});
    }
    if (s.size() >= 4 && s[1] == QLatin1String("users") && s[3] == QLatin1String("devices")) {
        const std::optional<UserRow> user = m_store.userByNumber(s[2]);
        if (!user)
            fail(404, QStringLiteral("not_found"));
        if (s.size() == 4 && m == "GET") {
            QCborArray out;
            for (const DeviceRow &d : m_store.devices(user->id))
                out.append(deviceJson(d));
            return jsonResponse(200, out);
        }
        if (s.size() == 5 && m == "DELETE") {
            const std::optional<QByteArray> hash = m_store.deleteDevice(user->id, s[4]);
            if (!hash)
                fail(404, QStringLiteral("not_found"));
            m_hub->dropToken(*hash);
            return noContent();
        }
    }
    if (s.size() == 2 && s[1] == QLatin1String("moderation") && m == "GET") {
        QHash<qint64, UserRow> owners;
        for (const UserRow &u : m_store.users())
            owners.insert(u.id, u);
        QList<QCborMap> items[4];
        for (const NoteRow &n : m_store.recentNotes(500)) {
            QString status = moderationStatus(n.title, n.content);
            // Notes of an account still waiting for approval are under review.
            if (status == QLatin1String("normal") && !owners.value(n.userId).approved)
                status = QStringLiteral("pending");
            QString preview = n.content.simplified();
            if (preview.size() > 140)
                preview = preview.left(140) + QStringLiteral("...");
            const QCborMap item = object({{QStringLiteral("noteId"), QString::number(n.id)},
                                          {QStringLiteral("userNumber"), owners.value(n.userId).userNumber},
                                          {QStringLiteral("username"), owners.value(n.userId).username},
                                          {QStringLiteral("title"), n.title},
                                          {QStringLiteral("contentPreview"), preview},
                                          {QStringLiteral("createdAt"), n.createdAt},
                                          {QStringLiteral("status"), status}});
            items[status == QLatin1String("flagged") ? 0 : status == QLatin1String("reported") ? 1
                  : status == QLatin1String("pending")                                  ? 2 : 3].append(item);
        }
        QCborArray out;
        for (const auto &list : items)
            for (const QCborMap &item : list)
                out.append(item);
        return jsonResponse(200, out);
    }
    if (s.size() == 3 && s[1] == QLatin1String("notes") && m == "DELETE") {
        const std::optional<qint64> id = parseId(s[2]);
        const std::optional<NoteRow> note = id ? m_store.noteAny(*id) : std::nullopt;
        if (!note || !m_store.deleteNote(note->userId, note->id))
            fail(404, QStringLiteral("not_found"));
        m_hub->noteDeleted(note->userId, QString(), note->id);
        return noContent();
    }
    fail(404, QStringLiteral("not_found"));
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
            rule.method = optionalText(body, "method").value_or(QString()).toUpper().toLatin1();
            rule.pathGlob = text(body, "path");
            rule.remaining = int(body.value(QStringLiteral("count")).toInteger(1));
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
    fail(404, QStringLiteral("not_found"));
}

} // namespace devserver
