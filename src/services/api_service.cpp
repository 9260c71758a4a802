/*
 * Talks to the notes server through coroutines, one for each server operation. An operation fills
 * in a Request, awaits _send() and turns the reply body into records, lists or text; whatever is
 * thrown on the way passes through _throwApi() and leaves as an ApiException. _send() builds the
 * address and headers, runs the transfer under a time limit for each phase and throws HttpFailure
 * unless a complete 2xx reply arrived. Base address, token and device identity are shared state
 * read when a request starts, so changing them affects later requests, not running ones.
 */
#include "services/api_service.h"

#include "models/json_read.h"
#include "models/record_error.h"
#include "platform/run_config.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcApi, "tavrix.api")

// Requests are written with designated initializers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrix {

namespace {

constexpr auto kBuiltInBaseUrl = "https://api.tavrix-notes.app";

// Names of the expected type, as castError() puts them into its messages.
const QString kTypeMap = QStringLiteral("Map<String, dynamic>");
const QString kTypeList = QStringLiteral("List<dynamic>");

// A missing body is reported as if it were a JSON null. The function does not return, so callers
// may use the value right after their check.
[[noreturn]] void castError(const QString &expected, const std::optional<QCborValue> &got)
{
    throw RecordError(RecordError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type '%2' in type cast")
                          .arg(json::typeName(got.value_or(QCborValue(nullptr))), expected));
}

// decodeReplyBody() gives no body for an empty reply or a JSON null, so both fail here, as does a
// text page. An empty map {} passes.
QCborMap requireMap(const std::optional<QCborValue> &body)
{
    if (!body || !body->isMap())
        castError(kTypeMap, body);
    return body->toMap();
}

// The same rule for lists: [] is a valid answer, no body is not.
QCborArray requireList(const std::optional<QCborValue> &body)
{
    if (!body || !body->isArray())
        castError(kTypeList, body);
    return body->toArray();
}

// The text form of map[key], none when missing or null.
std::optional<QString> optTextForm(const QCborMap &map, const QString &key)
{
    const auto v = json::lookup(map, key);
    if (!v || v->isNull() || v->isUndefined())
        return std::nullopt;
    return json::textForm(*v);
}

// Applied to the token, device, admin key and idempotency values before they become headers. Text
// goes out as UTF-8, and "ab\r\ncd" becomes "abcd".
QByteArray headerValue(const QString &value)
{
    // Line breaks and NULs would split the header; they never belong in these values.
    QByteArray out = value.toUtf8();
    out.replace('\r', "").replace('\n', "").replace('\0', "");
    if (out.isNull())
        out = QByteArray("", 0);  // a null value would drop the header
    return out;
}

// Escapes what would end the quoted filename or its header line. The "\r\n" pair is replaced first
// so that it yields one %0D%0A and not two. Example: a"b.txt becomes a%22b.txt.
QByteArray multipartFilename(const QString &filename)
{
    QString f = filename;
    f.replace(QStringLiteral("\r\n"), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('\r'), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('"'), QStringLiteral("%22"));
    return f.toUtf8();
}

// The stage a transfer has reached. It decides which time limit runs and which kind of timeout is
// reported.
enum class Phase { connecting, sending, receiving };

ApiFailureKind timeoutKind(Phase phase)
{
    switch (phase) {
    case Phase::connecting: return ApiFailureKind::connectionTimeout;
    case Phase::sending: return ApiFailureKind::sendTimeout;
    case Phase::receiving: break;
    }
    return ApiFailureKind::receiveTimeout;
}

// Used for transfers that ended without an HTTP status. The phase matters only for TimeoutError;
// errors not listed become unknown, which _throwApi() does not take as a sign of being offline.
ApiFailureKind classify(QNetworkReply::NetworkError error, Phase phase)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return ApiFailureKind::connectionError;
    case QNetworkReply::TimeoutError:
        return timeoutKind(phase);
    case QNetworkReply::OperationCanceledError:
        return ApiFailureKind::cancel;
    default:
        return ApiFailureKind::unknown;
    }
}

// The coroutine may be resumed from inside the reply's own finished() signal, where a direct
// delete would destroy the object that is still emitting. deleteLater() waits for the event loop.
struct ReplyDeleter
{
    void operator()(QNetworkReply *r) const { r->deleteLater(); }
};

} // namespace

ApiService::ApiService(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    // Set directly and not through _setStatus(), so construction emits no statusChanged().
    m_status = ApiStatus::connecting;
    m_baseUrl = _defaultBaseUrl();
    const QString server = RunConfig::serverOverride();
    if (!server.isEmpty()) {
        try {
            // setBaseUrl() checks before it assigns, so a bad override is logged and the default
            // address set above stays in force.
            setBaseUrl(server);
        } catch (const std::exception &e) {
            qCWarning(lcApi).noquote() << "[ApiService] Ignoring server address:" << e.what();
        }
    }
    // The identity headers must not follow a redirect to another host.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiService::~ApiService() = default;

QString ApiService::_defaultBaseUrl()
{
    // The macro is fixed at build time. A value of only white space counts as not configured.
    const QString configured = QString::fromUtf8(TAVRIX_API_BASE_URL).trimmed();
    return configured.isEmpty() ? QString::fromLatin1(kBuiltInBaseUrl) : configured;
}

QString ApiService::statusText(ApiStatus status)
{
    switch (status) {
    case ApiStatus::online: return QStringLiteral("ApiStatus.online");
    case ApiStatus::offline: return QStringLiteral("ApiStatus.offline");
    case ApiStatus::connecting: break;
    }
    return QStringLiteral("ApiStatus.connecting");
}

// Checks first and assigns last, so a rejected address leaves the old one untouched. An address
// without a scheme is relative and is refused; an empty one is accepted without a check. The
// signal is emitted only on a real change.
void ApiService::setBaseUrl(const QString &url)
{
    if (!url.isEmpty()) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
            throw std::invalid_argument(("Invalid base address: " + url).toStdString());
    }
    if (url == m_baseUrl)
        return;
    m_baseUrl = url;
    Q_EMIT baseUrlChanged();
}

// Only stores the values; requests with identity headers that start after this call carry them.
void ApiService::setDevice(const QString &deviceId, const QString &deviceName)
{
    m_deviceId = deviceId;
    m_deviceName = deviceName;
}

// Without a token there is no Authorization header at all. The device headers are missing until a
// device is set, but a device name set to an empty text is still sent, as an empty header.
QList<QPair<QByteArray, QByteArray>> ApiService::_authHeader() const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!m_token.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + headerValue(m_token)});
    if (m_deviceId)
        headers.append({QByteArrayLiteral("X-Device-Id"), headerValue(*m_deviceId)});
    if (m_deviceName)
        headers.append({QByteArrayLiteral("X-Device-Name"), headerValue(*m_deviceName)});
    return headers;
}

void ApiService::_setStatus(ApiStatus value)
{
    if (value == m_status)
        return;
    // Stored before the signal, so a slot that reads the status sees the new value.
    m_status = value;
    Q_EMIT statusChanged();
}

// Call it from a catch block as the last statement: each branch throws, which is why the
// operations have no return after it. It rethrows the error to find its type, updates the
// connection status and wraps the error with the operation's name. ApiException and HttpFailure
// must be caught before std::exception, their base.
void ApiService::_throwApi(const QString &operation, std::exception_ptr error)
{
    // Examples: a 500 reply sets online, a connection timeout sets offline, and a cancelled
    // request without a status changes nothing. An ApiException passes through unchanged and so
    // keeps the operation name it already has.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &) {
        throw;
    } catch (const HttpFailure &f) {
        // Any HTTP answer, a refusal included, shows that the server is reachable.
        if (f.statusCode())
            _setStatus(ApiStatus::online);
        else if (isNetworkFailure(f.kind()))
            _setStatus(ApiStatus::offline);
        // Logs the status, or the kind when there is none. The query and the reply body are left
        // out.
        qCWarning(lcApi).noquote() << "[ApiService]" << operation << "failed:" << f.method() << f.path()
                                   << (f.statusCode() ? QString::number(*f.statusCode()) : failureKindName(f.kind()));
        throw ApiException(operation, f);
    } catch (const RecordError &e) {
        qCWarning(lcApi).noquote() << "[ApiService]" << operation << "reply unreadable:" << e.message();
        // No transport failure stands behind this error, so status and kind stay empty. The
        // original exception remains available as the cause.
        throw ApiException(operation, e.message(), std::nullopt, error, std::nullopt);
    } catch (const std::exception &e) {
        throw ApiException(operation, QString::fromUtf8(e.what()), std::nullopt, error, std::nullopt);
    } catch (...) {
        throw ApiException(operation, QStringLiteral("Unknown error"), std::nullopt, error, std::nullopt);
    }
}

// Makes one value fit exactly one path segment: "a/b" becomes "a%2Fb". An empty value would
// address the parent collection, and dots are not percent-encoded, so "." and ".." could be
// resolved away as relative steps. Callers use it inside their try block, so the refusal reaches
// their caller as an ApiException before anything is sent.
QString ApiService::pathSegment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw std::invalid_argument(("Invalid path segment: '" + value + "'").toStdString());
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Runs one request to its end. It returns only for a complete 2xx reply, and a 2xx reply with
// malformed JSON throws RecordError. The connection status is left to the callers. The request is
// taken by value so that it lives in the coroutine frame across the await.
QCoro::Task<ApiService::Reply> ApiService::_send(Request r)
{
    // Paths begin with a slash, so one trailing slash of the base is dropped: a base ending in
    // "/api/" plus "/notes" ends in "/api/notes".
    QString address = m_baseUrl;
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    address += r.path;
    if (!r.query.isEmpty())
        address += QLatin1Char('?') + QString::fromLatin1(r.query);

    QNetworkRequest request{QUrl(address, QUrl::TolerantMode)};
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    QString sentToken;  // the token this request carries, if any
    // The modes exclude each other: an admin request carries the admin key but neither token nor
    // device headers, and Auth::none carries none of them.
    switch (r.auth) {
    case Request::Auth::identity:
        for (const auto &[name, value] : _authHeader())
            request.setRawHeader(name, value);
        sentToken = m_token;
        break;
    case Request::Auth::admin:
        request.setRawHeader("X-Admin-Key", headerValue(r.adminKey));
        break;
    case Request::Auth::none:
        break;
    }
    // Set last, so a header given by the operation replaces an earlier one of the same name.
    for (const auto &[name, value] : r.headers)
        request.setRawHeader(name, value);

    QNetworkReply *raw = nullptr;
    bool hasBody = false;
    // A file takes precedence over a JSON body; a request carries one or the other.
    if (r.file) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=\"" + multipartFilename(r.file->filename) + '"');
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBody(r.file->bytes);
        form->append(part);
        raw = m_nam->sendCustomRequest(request, r.method, form);
        // The network manager does not own the form, and the upload reads from it until it is
        // done. As a child of the reply it lives just as long.
        form->setParent(raw);
        hasBody = true;
    } else if (r.json) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        raw = m_nam->sendCustomRequest(request, r.method, json::write(*r.json));
        hasBody = true;
    } else if (r.method == "GET") {
        raw = m_nam->get(request);
    } else if (r.method == "DELETE") {
        raw = m_nam->deleteResource(request);
    } else {
        raw = m_nam->sendCustomRequest(request, r.method);
    }
    // From here on the reply is released on each way out, a throw or a destroyed coroutine
    // included. The form and the timer are its children and go with it.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    // Phases: connecting until the connection carries the request, sending until the body is out, then
    // receiving. Each phase fails on its own limit; sending and receiving restart their limit on progress.
    struct Watch
    {
        Phase phase = Phase::connecting;
        std::optional<ApiFailureKind> timedOut;
    };
    // Shared with the signal handlers, because the reply and its timer can outlive this coroutine
    // frame until deleteLater() takes effect.
    auto watch = std::make_shared<Watch>();
    // A request may bring its own send and receive limits, as deleteAccount() does; the connect
    // limit is the same for all requests.
    const auto sendLimit = r.sendTimeout.value_or(m_timeouts.send);
    const auto receiveLimit = r.receiveTimeout.value_or(m_timeouts.receive);
    auto *timer = new QTimer(raw);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw, [watch, raw] {
        // Recorded before abort(), which finishes the reply with OperationCanceledError and may
        // resume the coroutine at once. Without the record a timeout would look like a cancelled
        // request.
        watch->timedOut = timeoutKind(watch->phase);
        raw->abort();
    });
    // Starting a running timer restarts it, so entering the current phase again simply renews its
    // limit.
    auto enter = [watch, timer](Phase phase, std::chrono::milliseconds limit) {
        watch->phase = phase;
        timer->start(limit);
    };
    // Called for both encrypted() and requestSent(), and only the first call has an effect. A
    // request without a body skips sending: a GET goes straight from connecting to receiving.
    auto connected = [watch, enter, hasBody, sendLimit, receiveLimit] {
        if (watch->phase == Phase::connecting)
            enter(hasBody ? Phase::sending : Phase::receiving, hasBody ? sendLimit : receiveLimit);
    };
    // Restarts the connect limit when the socket really begins to connect, so time spent waiting
    // for a free connection is not taken from it.
    QObject::connect(raw, &QNetworkReply::socketStartedConnecting, timer, [watch, timer, this] {
        if (watch->phase == Phase::connecting)
            timer->start(m_timeouts.connect);
    });
    QObject::connect(raw, &QNetworkReply::encrypted, timer, connected);
    // Emitted once the request head is written: the connection stands.
    QObject::connect(raw, &QNetworkReply::requestSent, timer, connected);
    QObject::connect(raw, &QNetworkReply::uploadProgress, timer,
                     [watch, enter, sendLimit, receiveLimit](qint64 sent, qint64 total) {
                         // Late upload reports must not pull the phase back from receiving, and a
                         // report of zero bytes is no progress.
                         if (watch->phase == Phase::receiving || sent <= 0)
                             return;
                         // Example: 500 of 2000 bytes renews the send limit, 2000 of 2000 starts
                         // the receive limit. With an unknown total (not above 0) the phase stays
                         // at sending.
                         if (total > 0 && sent >= total)
                             enter(Phase::receiving, receiveLimit);
                         else
                             enter(Phase::sending, sendLimit);
                     });
    // A server may answer before the whole body is out, so the first sign of a reply moves to
    // receiving from whatever phase was current. Later data renews the limit, so a long but steady
    // download does not time out.
    auto received = [enter, receiveLimit] { enter(Phase::receiving, receiveLimit); };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, timer, received);
    QObject::connect(raw, &QNetworkReply::downloadProgress, timer, received);
    // Started before any signal arrives; otherwise a request that never gets a socket would have
    // no limit.
    timer->start(m_timeouts.connect);

    QElapsedTimer clock;
    clock.start();
    // Resumes when the reply has finished, with success or not. Errors do not throw here and are
    // read from the reply below.
    co_await raw;
    // Keeps the timer from firing on the finished reply while it waits for deletion.
    timer->stop();

    const QByteArray method = r.method;
    const QString path = r.path;
    // Tested before the status: a reply that stalls in the middle of its body may already have
    // status 200, yet it is reported as a timeout without a status, which _throwApi() counts as
    // offline.
    if (watch->timedOut) {
        qCDebug(lcApi).noquote() << "[ApiService]" << method << path << failureKindName(*watch->timedOut)
                                 << clock.elapsed() << "ms";
        throw HttpFailure(*watch->timedOut, method, path, std::nullopt, std::nullopt,
                          QStringLiteral("No progress within the time limit"));
    }
    const QNetworkReply::NetworkError error = raw->error();
    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, so the network error and the phase reached are
    // all there is to go by.
    if (!statusAttr.isValid())
        throw HttpFailure(classify(error, watch->phase), method, path, std::nullopt, std::nullopt, raw->errorString());

    const int status = statusAttr.toInt();
    // A redirect that was not followed keeps its 3xx status and so counts as a failure too.
    const bool success = status >= 200 && status <= 299;
    // The reply broke off after its head: the connection stood and the status arrived, so it is neither a
    // connection error nor a refusal; the status is kept, the partial body is not.
    if (success && error != QNetworkReply::NoError)
        throw HttpFailure(error == QNetworkReply::OperationCanceledError ? ApiFailureKind::cancel : ApiFailureKind::unknown,
                          method, path, status, std::nullopt, raw->errorString());
    qCDebug(lcApi).noquote() << "[ApiService]" << method << path << status << clock.elapsed() << "ms";

    const QString contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    // Malformed JSON is an error in a successful reply, but in a refusal it is kept as text, so
    // that the status is still reported and the body can appear in the message.
    auto body = decodeReplyBody(raw->readAll(), contentType, !success);
    // sentToken is empty for login, registration and admin requests, so a 401 to a wrong password
    // or admin key does not emit signInRejected().
    if (!success) {
        // Only a refusal of the token still in use: a request sent with an older token (before a sign-out or
        // another sign-in) says nothing about the current one.
        if (status == 401 && !sentToken.isEmpty() && sentToken == m_token)
            Q_EMIT signInRejected(status);
        throw HttpFailure(ApiFailureKind::badResponse, method, path, status, std::move(body), raw->errorString());
    }
    co_return Reply{status, std::move(body)};
}

// ---- Notes, categories, devices ----

QCoro::Task<QList<Note>> ApiService::getNotes(std::optional<QString> q)
{
    // Builds the query by hand: the search text " tea & milk " gives "q=tea%20%26%20milk&"
    // followed by the limit. A text of only white space is left out, which asks for the unfiltered
    // listing.
    try {
        Request r{.method = "GET", .path = QStringLiteral("/notes")};
        if (q) {
            const QString text = q->trimmed();
            if (!text.isEmpty())
                r.query = "q=" + QUrl::toPercentEncoding(text) + '&';
        }
        r.query += "limit=" + QByteArray::number(kNotesListLimit);
        const Reply reply = co_await _send(std::move(r));
        // This is the one place where a success sets the status; the other operations change it
        // only through their failures. It comes before the shape check, so an unreadable listing
        // still counts as a reachable server.
        _setStatus(ApiStatus::online);
        // Only a list is a listing: an empty answer, {}, null or a captive portal's page is a bad response,
        // never "no notes" (the caller would replace what it holds with nothing).
        if (!reply.body || !reply.body->isArray())
            throw RecordError(RecordError::Kind::Format, QStringLiteral("The notes listing is not a list"));
        const QCborArray list = reply.body->toArray();
        QList<Note> notes;
        notes.reserve(list.size());
        // All or nothing: a single item that is not a map fails the whole listing, so the caller
        // does not get a shortened list that looks complete.
        for (const QCborValue &item : list) {
            if (!item.isMap())
                castError(kTypeMap, item);
            notes.append(Note::fromJson(item.toMap()));
        }
        co_return notes;
    } catch (...) {
        // The pattern of all operations: current_exception() keeps the original error alive as the
        // cause while _throwApi() replaces it with an ApiException.
        _throwApi(QStringLiteral("getNotes"), std::current_exception());
    }
}

// Returns the note as the server sent it back, or none when the server accepted the request
// without returning a map. None is therefore a success; failures throw.
QCoro::Task<std::optional<Note>> ApiService::addNote(Note note, QString idempotencyKey)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/notes"), .json = note.toJson()};
        // Idempotency-Key is the customary header by which a server can recognise a repeated POST,
        // so a caller that repeats a request should pass the same key again.
        if (!idempotencyKey.isEmpty())
            request.headers.append({QByteArrayLiteral("Idempotency-Key"), headerValue(idempotencyKey)});
        const Reply reply = co_await _send(std::move(request));
        if (reply.body && reply.body->isMap())
            co_return Note::fromJson(reply.body->toMap());
        co_return std::nullopt;
    } catch (...) {
        _throwApi(QStringLiteral("addNote"), std::current_exception());
    }
}

// The note's id selects the target through the path. As in addNote(), a 2xx reply without a map is
// a success and gives none.
QCoro::Task<std::optional<Note>> ApiService::updateNote(Note note)
{
    try {
        Request request{.method = "PUT", .path = QStringLiteral("/notes/") + QString::number(note.id), .json = note.toJson()};
        const Reply reply = co_await _send(std::move(request));
        if (reply.body && reply.body->isMap())
            co_return Note::fromJson(reply.body->toMap());
        co_return std::nullopt;
    } catch (...) {
        _throwApi(QStringLiteral("updateNote"), std::current_exception());
    }
}

// The result is true or an exception, never false, so callers must handle the ApiException and not
// test for false.
QCoro::Task<bool> ApiService::deleteNote(qint64 id)
{
    try {
        Request request{.method = "DELETE", .path = QStringLiteral("/notes/") + QString::number(id)};
        co_await _send(std::move(request));
        co_return true;
    } catch (...) {
        _throwApi(QStringLiteral("deleteNote"), std::current_exception());
    }
}

// Returns the list items undecoded, without checking their types. An empty list is valid, a reply
// without a list throws.
QCoro::Task<QCborArray> ApiService::getCategories()
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/categories")};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("getCategories"), std::current_exception());
    }
}

// Stricter than addNote(): the reply must contain a map, so a 2xx reply without a body ends in an
// ApiException although the server accepted the request.
QCoro::Task<QCborMap> ApiService::createCategory(QCborMap json)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/categories"), .json = json};
        const Reply reply = co_await _send(std::move(request));
        co_return requireMap(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("createCategory"), std::current_exception());
    }
}

// The id is free text and needs pathSegment(), unlike the numeric note ids. An empty id throws
// before a request is made.
QCoro::Task<void> ApiService::deleteCategory(QString id)
{
    try {
        Request request{.method = "DELETE", .path = QStringLiteral("/categories/") + pathSegment(id)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteCategory"), std::current_exception());
    }
}

// Same handling as getCategories(): the list is required, its items are passed on as they came.
QCoro::Task<QCborArray> ApiService::getDevices()
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/auth/devices")};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("getDevices"), std::current_exception());
    }
}

// ---- Assistant ----

QCoro::Task<QCborMap> ApiService::analyzeNote(QString content)
{
    // The caller gets the whole reply map undecoded; only its being a map is checked.
    try {
        QCborMap body;
        body.insert(QStringLiteral("content"), content);
        Request request{.method = "POST", .path = QStringLiteral("/ai/analyze"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        co_return requireMap(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("analyzeNote"), std::current_exception());
    }
}

QCoro::Task<QString> ApiService::summarizeNote(QString content)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("content"), content);
        Request request{.method = "POST", .path = QStringLiteral("/ai/summarize"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        const QCborMap map = requireMap(reply.body);
        // When the map has no summary, this fixed Turkish text is returned as an ordinary result.
        // A reply that is not a map throws instead.
        co_return json::optText(json::lookup(map, QStringLiteral("summary")), QStringLiteral("summary"))
            .value_or(QStringLiteral("Özet alınamadı"));
    } catch (...) {
        _throwApi(QStringLiteral("summarizeNote"), std::current_exception());
    }
}

QCoro::Task<QString> ApiService::rewriteNote(QString content, QString mode)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("content"), content);
        body.insert(QStringLiteral("mode"), mode);
        Request request{.method = "POST", .path = QStringLiteral("/ai/rewrite"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        const QCborMap map = requireMap(reply.body);
        // Falls back to the text that was sent, so a reply without a rewrite leaves the content as
        // it was and does not blank it.
        co_return json::optText(json::lookup(map, QStringLiteral("rewrittenContent")), QStringLiteral("rewrittenContent"))
            .value_or(content);
    } catch (...) {
        _throwApi(QStringLiteral("rewriteNote"), std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> ApiService::categorizeNote(QString content, QStringList availableCategories)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("content"), content);
        body.insert(QStringLiteral("availableCategories"), QCborArray::fromStringList(availableCategories));
        Request request{.method = "POST", .path = QStringLiteral("/ai/categorize"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        // Uses the text form, so the id need not arrive as a JSON string. A missing or null
        // categoryId gives none, which is a normal answer.
        co_return optTextForm(requireMap(reply.body), QStringLiteral("categoryId"));
    } catch (...) {
        _throwApi(QStringLiteral("categorizeNote"), std::current_exception());
    }
}

// Sends all notes in a single request, each with its id and the start of its content. An empty
// list of notes is sent as well.
QCoro::Task<QCborArray> ApiService::categorizeBatch(QList<Note> notes, QStringList availableCategories)
{
    try {
        QCborArray items;
        for (const Note &note : notes) {
            // First 500 characters, without splitting a surrogate pair.
            qsizetype cut = qMin<qsizetype>(note.content.size(), 500);
            // The limit counts UTF-16 units. If the unit at index 499 is a high surrogate, its
            // partner would fall outside, so cut becomes 499. Shorter contents are sent whole.
            if (cut == 500 && note.content.at(cut - 1).isHighSurrogate())
                --cut;
            QCborMap item;
            item.insert(QStringLiteral("id"), note.id);
            item.insert(QStringLiteral("content"), note.content.left(cut));
            items.append(item);
        }
        QCborMap body;
        body.insert(QStringLiteral("notes"), items);
        body.insert(QStringLiteral("availableCategories"), QCborArray::fromStringList(availableCategories));
        Request request{.method = "POST", .path = QStringLiteral("/ai/categorize-batch"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("categorizeBatch"), std::current_exception());
    }
}

// Sends the audio as a multipart form with a single part. A reply map without text gives an empty
// string, not an error.
QCoro::Task<QString> ApiService::transcribeAudio(QByteArray bytes, QString filename)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/ai/transcribe"),
                        .file = Request::FilePart{bytes, filename}};
        const Reply reply = co_await _send(std::move(request));
        const QCborMap map = requireMap(reply.body);
        co_return json::optText(json::lookup(map, QStringLiteral("text")), QStringLiteral("text")).value_or(QString());
    } catch (...) {
        _throwApi(QStringLiteral("transcribeAudio"), std::current_exception());
    }
}

// ---- Account and uploads ----

QCoro::Task<TokenResponse> ApiService::login(LoginRequest credentials)
{
    // Sent without identity headers, so an old token does not travel with the new credentials. The
    // token in the response is only returned: this method does not store it for later requests.
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/auth/token"),
                        .auth = Request::Auth::none,
                        .json = credentials.toJson()};
        const Reply reply = co_await _send(std::move(request));
        co_return TokenResponse::fromJson(requireMap(reply.body));
    } catch (...) {
        _throwApi(QStringLiteral("login"), std::current_exception());
    }
}

// Like login() it sends no identity headers. Errors carry the operation name "register", which
// differs from the method's name.
QCoro::Task<RegisterResponse> ApiService::registerUser(RegisterRequest credentials)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/auth/register"),
                        .auth = Request::Auth::none,
                        .json = credentials.toJson()};
        const Reply reply = co_await _send(std::move(request));
        co_return RegisterResponse::fromJson(requireMap(reply.body));
    } catch (...) {
        _throwApi(QStringLiteral("register"), std::current_exception());
    }
}

// Removes the device's entry on the server and nothing else: the token and device identity held by
// this object stay set, so the caller has to clear them.
QCoro::Task<void> ApiService::logout(QString deviceId)
{
    try {
        Request request{.method = "DELETE", .path = QStringLiteral("/auth/devices/") + pathSegment(deviceId)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("logout"), std::current_exception());
    }
}

QCoro::Task<void> ApiService::deleteAccount()
{
    try {
        // Account deletion has its own send and receive limits. The request has no body, so in
        // practice connecting is followed directly by receiving.
        Request request{.method = "DELETE",
                        .path = QStringLiteral("/auth/account"),
                        .sendTimeout = m_timeouts.deleteAccountSend,
                        .receiveTimeout = m_timeouts.deleteAccountReceive};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteAccount"), std::current_exception());
    }
}

// The reply must be a map, but a missing or null url in it gives none and not an error. Callers
// need to handle both none and the exception.
QCoro::Task<std::optional<QString>> ApiService::uploadFile(QByteArray bytes, QString filename)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/upload"), .file = Request::FilePart{bytes, filename}};
        const Reply reply = co_await _send(std::move(request));
        co_return optTextForm(requireMap(reply.body), QStringLiteral("url"));
    } catch (...) {
        _throwApi(QStringLiteral("uploadFile"), std::current_exception());
    }
}

// Takes the address of an image, not its bytes. The reply body is not looked at; any 2xx status is
// a success.
QCoro::Task<void> ApiService::updateProfileImage(QString url)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("imageUrl"), url);
        Request request{.method = "POST", .path = QStringLiteral("/auth/profile/image"), .json = body};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("updateProfileImage"), std::current_exception());
    }
}

// Uses the same imageUrl key as updateProfileImage(); only the path tells the two apart.
QCoro::Task<void> ApiService::updateWorkspaceLogo(QString url)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("imageUrl"), url);
        Request request{.method = "POST", .path = QStringLiteral("/auth/workspace/logo"), .json = body};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("updateWorkspaceLogo"), std::current_exception());
    }
}

// ---- Administration ----

QCoro::Task<AdminStats> ApiService::getAdminStats(QString adminKey)
{
    // As in the other admin operations, the key is passed with each call and is not stored in the
    // service. It replaces the user's identity headers.
    try {
        Request request{.method = "GET", .path = QStringLiteral("/admin/stats"), .auth = Request::Auth::admin, .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        co_return AdminStats::fromJson(requireMap(reply.body));
    } catch (...) {
        _throwApi(QStringLiteral("getAdminStats"), std::current_exception());
    }
}

// Like getNotes(), one item that is not a map fails the whole call. An empty list gives an empty
// result.
QCoro::Task<QList<AdminUserListItem>> ApiService::getAdminUsers(QString adminKey)
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/admin/users"), .auth = Request::Auth::admin, .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        QList<AdminUserListItem> users;
        for (const QCborValue &item : requireList(reply.body)) {
            if (!item.isMap())
                castError(kTypeMap, item);
            users.append(AdminUserListItem::fromJson(item.toMap()));
        }
        co_return users;
    } catch (...) {
        _throwApi(QStringLiteral("getAdminUsers"), std::current_exception());
    }
}

// The user number travels in the JSON body, so it needs no path encoding; an empty one is sent as
// it is.
QCoro::Task<void> ApiService::approveUser(QString adminKey, QString userNumber)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("userNumber"), userNumber);
        Request request{.method = "POST",
                        .path = QStringLiteral("/admin/users/approve"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey,
                        .json = body};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("approveUser"), std::current_exception());
    }
}

// A POST with the user number in its body, not a DELETE on a path as in the other removals here.
QCoro::Task<void> ApiService::deleteUser(QString adminKey, QString userNumber)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("userNumber"), userNumber);
        Request request{.method = "POST",
                        .path = QStringLiteral("/admin/users/delete"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey,
                        .json = body};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteUser"), std::current_exception());
    }
}

QCoro::Task<QCborArray> ApiService::getAdminUserDevices(QString adminKey, QString userNumber)
{
    try {
        Request request{.method = "GET",
                        .path = QStringLiteral("/admin/users/") + pathSegment(userNumber) + QStringLiteral("/devices"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("getAdminUserDevices"), std::current_exception());
    }
}

// Each value is encoded on its own, and an empty user number or device id throws before a request
// is made. Without that check an empty device id would leave a path that ends at the device
// collection.
QCoro::Task<void> ApiService::deleteAdminUserDevice(QString adminKey, QString userNumber, QString deviceId)
{
    try {
        Request request{.method = "DELETE",
                        .path = QStringLiteral("/admin/users/") + pathSegment(userNumber) + QStringLiteral("/devices/")
                                + pathSegment(deviceId),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteAdminUserDevice"), std::current_exception());
    }
}

QCoro::Task<QList<ModerationItem>> ApiService::getModerationItems(QString adminKey)
{
    try {
        Request request{.method = "GET",
                        .path = QStringLiteral("/admin/moderation"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        QList<ModerationItem> items;
        // Items are decoded in the order the server sent them, and the first one that is not a map
        // ends the call with an exception.
        for (const QCborValue &item : requireList(reply.body)) {
            if (!item.isMap())
                castError(kTypeMap, item);
            items.append(ModerationItem::fromJson(item.toMap()));
        }
        co_return items;
    } catch (...) {
        _throwApi(QStringLiteral("getModerationItems"), std::current_exception());
    }
}

// The note id is text here, unlike the number deleteNote() takes, and therefore goes through
// pathSegment().
QCoro::Task<void> ApiService::deleteAdminNote(QString adminKey, QString noteId)
{
    try {
        Request request{.method = "DELETE",
                        .path = QStringLiteral("/admin/notes/") + pathSegment(noteId),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteAdminNote"), std::current_exception());
    }
}

} // namespace tavrix
