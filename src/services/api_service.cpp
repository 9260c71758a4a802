/*
 * Carries every API operation's HTTP exchange: an operation fills a Request, _send turns it into a
 * network request, waits for it under a phase timer, and gives back a decoded Reply or throws. The
 * operations hand whatever they catch to _throwApi, which adjusts the reachability status and
 * rethrows it as ApiException. Address, token, device identity and limits are shared members, so a
 * change made between two requests applies to the next one. Because a request suspends while
 * waiting, _send keeps a copy of the token it sent and compares it with the current one
 * afterwards. The small helpers keep caller text from breaking out of a header, a form field or a
 * path segment.
 */
#include "services/api_service.h"

#include "services/api_replies.h"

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

using namespace api_replies;

namespace {

constexpr auto kBuiltInBaseUrl = "https://api.tavrix-notes.app";

// Escapes a file name for the quoted filename field of the form: a name such as a"b.txt becomes
// a%22b.txt, so the quote cannot end the field early.
QByteArray multipartFilename(const QString &filename)
{
    QString f = filename;
    // The CR LF pair has to go first. Replaced singly, its two characters would each become %0D%0A
    // and one line break would count as two.
    f.replace(QStringLiteral("\r\n"), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('\r'), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0D%0A"))
        .replace(QLatin1Char('"'), QStringLiteral("%22"));
    return f.toUtf8();
}

// How far a request has come. It selects the limit that is running and the time-out kind reported
// when that limit expires.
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

// Names the failure of a request that ended without an HTTP status. An abort by the request's own
// timer also ends as OperationCanceledError, but _send tests for that first, so here cancel means
// some other abort.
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
    // This time-out comes from the network layer, not from _send's timer, so the phase reached
    // decides which kind it is.
    case QNetworkReply::TimeoutError:
        return timeoutKind(phase);
    case QNetworkReply::OperationCanceledError:
        return ApiFailureKind::cancel;
    default:
        return ApiFailureKind::unknown;
    }
}

// Uses deleteLater because the waiting coroutine may be resumed from inside the reply's own
// finished signal, where a plain delete would destroy the object that is still emitting.
struct ReplyDeleter
{
    void operator()(QNetworkReply *r) const { r->deleteLater(); }
};

} // namespace

// The default address is in place before the override is tried. setBaseUrl throws before it
// changes anything, so a bad override only logs a warning and the default stays.
ApiService::ApiService(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    m_status = ApiStatus::connecting;
    m_baseUrl = _defaultBaseUrl();
    const QString server = RunConfig::serverOverride();
    if (!server.isEmpty()) {
        try {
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
    // Trimmed before the test, so a setting of blanks alone counts as not configured.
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

// All checks come before the assignment, so a rejected address neither changes the member nor
// emits the signal. "example.org" fails as relative, and "localhost:8080" fails because
// "localhost" is read as the scheme, which leaves no host.
void ApiService::setBaseUrl(const QString &url)
{
    if (!url.isEmpty()) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
            throw std::invalid_argument(("Invalid base address: " + url).toStdString());
    }
    // Compares text, not meaning: adding a final slash counts as a change and emits the signal,
    // although _send builds the same addresses from both forms.
    if (url == m_baseUrl)
        return;
    m_baseUrl = url;
    Q_EMIT baseUrlChanged();
}

// Once called, both device headers go out with every identity request, even when a text is empty,
// since _authHeader tests whether the values are set and not whether they hold text.
void ApiService::setDevice(const QString &deviceId, const QString &deviceName)
{
    m_deviceId = deviceId;
    m_deviceName = deviceName;
}

// Built anew for each request from the current members. Without a token the device headers still
// go out, so the server can see the device before sign-in.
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
    // Stored before the signal, so a handler that reads status() sees the new value.
    m_status = value;
    Q_EMIT statusChanged();
}

// Called from the operations' catch blocks. Rethrowing the pointer lets one list of handlers sort
// failures by type, with the specific types ahead of std::exception. A 503 sets the status to
// online, a network failure without a status code sets it to offline, and the remaining failures
// leave it as it was.
void ApiService::_throwApi(const QString &operation, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &) {
        // Already in final form; wrapping it again would replace the operation name it carries.
        throw;
    } catch (const HttpFailure &f) {
        // Any HTTP answer, a refusal included, shows that the server is reachable.
        if (f.statusCode())
            _setStatus(ApiStatus::online);
        else if (isNetworkFailure(f.kind()))
            _setStatus(ApiStatus::offline);
        qCWarning(lcApi).noquote() << "[ApiService]" << operation << "failed:" << f.method() << f.path()
                                   << (f.statusCode() ? QString::number(*f.statusCode()) : failureKindName(f.kind()));
        throw ApiException(operation, f);
    } catch (const RecordError &e) {
        qCWarning(lcApi).noquote() << "[ApiService]" << operation << "reply unreadable:" << e.message();
        throw ApiException(operation, e.message(), std::nullopt, error, std::nullopt);
    } catch (const std::exception &e) {
        // Takes in, among others, the std::invalid_argument of pathSegment, which is thrown before
        // anything is sent and so says nothing about the server.
        throw ApiException(operation, QString::fromUtf8(e.what()), std::nullopt, error, std::nullopt);
    } catch (...) {
        throw ApiException(operation, QStringLiteral("Unknown error"), std::nullopt, error, std::nullopt);
    }
}

// "a/b c" becomes "a%2Fb%20c" and stays one segment. Dots are not percent-encoded, so "." and ".."
// would be resolved as path steps, and an empty value would address the parent route; hence all
// three are refused.
QString ApiService::pathSegment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw std::invalid_argument(("Invalid path segment: '" + value + "'").toStdString());
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Takes the request by value, because the coroutine's frame must still own it after the caller's
// expression has ended and the wait has begun.
QCoro::Task<ApiService::Reply> ApiService::_send(Request r)
{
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
    switch (r.auth) {
    case Request::Auth::identity:
        for (const auto &[name, value] : _authHeader())
            request.setRawHeader(name, value);
        // Copied now, since m_token may change during the wait. It stays empty for admin and none,
        // so a 401 to those requests never reports a rejected sign-in.
        sentToken = m_token;
        break;
    case Request::Auth::admin:
        request.setRawHeader("X-Admin-Key", headerValue(r.adminKey));
        break;
    case Request::Auth::none:
        break;
    }
    // Set last: setRawHeader replaces an earlier value of the same name, so the request's own
    // headers win.
    for (const auto &[name, value] : r.headers)
        request.setRawHeader(name, value);

    QNetworkReply *raw = nullptr;
    bool hasBody = false;
    // A file takes precedence over json; one request sends one or the other.
    if (r.file) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=\"" + multipartFilename(r.file->filename) + '"');
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBody(r.file->bytes);
        form->append(part);
        raw = m_nam->sendCustomRequest(request, r.method, form);
        // The form must live until the upload ends and the network manager does not take
        // ownership. The reply can only become its parent now that it exists.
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
    // From here on every exit, a throw included, releases the reply, and with it the form and the
    // timer.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    // Phases: connecting until the connection carries the request, sending until the body is out, then
    // receiving. Each phase fails on its own limit; sending and receiving restart their limit on progress.
    struct Watch
    {
        Phase phase = Phase::connecting;
        std::optional<ApiFailureKind> timedOut;
    };
    // Shared between this coroutine and the signal handlers, because the reply, deleted later, can
    // outlive the coroutine's frame.
    auto watch = std::make_shared<Watch>();
    const auto sendLimit = r.sendTimeout.value_or(m_timeouts.send);
    const auto receiveLimit = r.receiveTimeout.value_or(m_timeouts.receive);
    // Child of the reply and context of the connections below, so both end together with it.
    auto *timer = new QTimer(raw);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw, [watch, raw] {
        // Recorded before abort(), which can finish the reply at once and resume the coroutine
        // that reads this value.
        watch->timedOut = timeoutKind(watch->phase);
        raw->abort();
    });
    // Starting a running timer restarts it, so each call grants the full limit again.
    auto enter = [watch, timer](Phase phase, std::chrono::milliseconds limit) {
        watch->phase = phase;
        timer->start(limit);
    };
    // Acts only while connecting. Over TLS both encrypted and requestSent may arrive, and the
    // second must not set back a phase already reached. Without a body there is nothing to send,
    // so a GET goes straight to receiving.
    auto connected = [watch, enter, hasBody, sendLimit, receiveLimit] {
        if (watch->phase == Phase::connecting)
            enter(hasBody ? Phase::sending : Phase::receiving, hasBody ? sendLimit : receiveLimit);
    };
    // Restarts the connect limit when the socket really begins, so time spent waiting before that
    // is not charged to it.
    QObject::connect(raw, &QNetworkReply::socketStartedConnecting, timer, [watch, timer, this] {
        if (watch->phase == Phase::connecting)
            timer->start(m_timeouts.connect);
    });
    QObject::connect(raw, &QNetworkReply::encrypted, timer, connected);
    // Emitted once the request head is written: the connection stands.
    QObject::connect(raw, &QNetworkReply::requestSent, timer, connected);
    // With a body of 1000 bytes, 400 sent restarts the send limit and 1000 sent moves on to
    // receiving. Reports of zero bytes are no progress, and late reports must not pull the phase
    // back from receiving.
    QObject::connect(raw, &QNetworkReply::uploadProgress, timer,
                     [watch, enter, sendLimit, receiveLimit](qint64 sent, qint64 total) {
                         if (watch->phase == Phase::receiving || sent <= 0)
                             return;
                         if (total > 0 && sent >= total)
                             enter(Phase::receiving, receiveLimit);
                         else
                             enter(Phase::sending, sendLimit);
                     });
    // May enter from any phase, as a server can answer before the upload is complete. The limit
    // bounds the gap between arrivals, not the whole download.
    auto received = [enter, receiveLimit] { enter(Phase::receiving, receiveLimit); };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, timer, received);
    QObject::connect(raw, &QNetworkReply::downloadProgress, timer, received);
    // Covers requests for which no connecting signal arrives, such as those on a connection
    // already open.
    timer->start(m_timeouts.connect);

    QElapsedTimer clock;
    clock.start();
    // Resumes when the reply has finished, well or badly, without throwing; the checks below tell
    // the cases apart.
    co_await raw;
    timer->stop();

    const QByteArray method = r.method;
    const QString path = r.path;
    // Must precede the other checks: the abort would otherwise look like a cancellation. A status
    // that had already arrived is dropped here, so the failure carries none.
    if (watch->timedOut) {
        qCDebug(lcApi).noquote() << "[ApiService]" << method << path << failureKindName(*watch->timedOut)
                                 << clock.elapsed() << "ms";
        throw HttpFailure(*watch->timedOut, method, path, std::nullopt, std::nullopt,
                          QStringLiteral("No progress within the time limit"));
    }
    const QNetworkReply::NetworkError error = raw->error();
    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid())
        throw HttpFailure(classify(error, watch->phase), method, path, std::nullopt, std::nullopt, raw->errorString());

    const int status = statusAttr.toInt();
    // Refusals such as 404 also set a network error, so that error is examined only for a success
    // status. A redirect that was not followed counts as a failure.
    const bool success = status >= 200 && status <= 299;
    // The reply broke off after its head: the connection stood and the status arrived, so it is neither a
    // connection error nor a refusal; the status is kept, the partial body is not.
    if (success && error != QNetworkReply::NoError)
        throw HttpFailure(error == QNetworkReply::OperationCanceledError ? ApiFailureKind::cancel : ApiFailureKind::unknown,
                          method, path, status, std::nullopt, raw->errorString());
    qCDebug(lcApi).noquote() << "[ApiService]" << method << path << status << clock.elapsed() << "ms";

    const QString contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    auto body = decodeReplyBody(raw->readAll(), contentType, !success);
    if (!success) {
        // Only a refusal of the token still in use: a request sent with an older token (before a sign-out or
        // another sign-in) says nothing about the current one.
        if (status == 401 && !sentToken.isEmpty() && sentToken == m_token)
            Q_EMIT signInRejected(status);
        throw HttpFailure(ApiFailureKind::badResponse, method, path, status, std::move(body), raw->errorString());
    }
    co_return Reply{status, std::move(body)};
}

// A missing body is reported like a JSON null.
void api_replies::castError(const QString &expected, const std::optional<QCborValue> &got)
{
    throw RecordError(RecordError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type '%2' in type cast")
                          .arg(json::typeName(got.value_or(QCborValue(nullptr))), expected));
}

// Also refuses a plain-text reply, which arrives as a string. castError does not return, so the
// body is known to be set below.
QCborMap api_replies::requireMap(const std::optional<QCborValue> &body)
{
    if (!body || !body->isMap())
        castError(kTypeMap, body);
    return body->toMap();
}

QCborArray api_replies::requireList(const std::optional<QCborValue> &body)
{
    if (!body || !body->isArray())
        castError(kTypeList, body);
    return body->toArray();
}

// Values of other types are turned into text and not refused, so a number still gives a result.
std::optional<QString> api_replies::optTextForm(const QCborMap &map, const QString &key)
{
    const auto v = json::lookup(map, key);
    if (!v || v->isNull() || v->isUndefined())
        return std::nullopt;
    return json::textForm(*v);
}

// "ab\r\nX: 1" becomes "abX: 1": the text stays, but it can no longer start a header of its own.
QByteArray api_replies::headerValue(const QString &value)
{
    // Line breaks and NULs would split the header; they never belong in these values.
    QByteArray out = value.toUtf8();
    out.replace('\r', "").replace('\n', "").replace('\0', "");
    if (out.isNull())
        out = QByteArray("", 0);  // a null value would drop the header
    return out;
}

} // namespace tavrix
