/*
 * Turns HTTP failures and reply bodies into values and text that callers can show or test. A
 * reply's bytes pass through decodeReplyBody(); the result may become the body of an HttpFailure,
 * which an ApiException then wraps together with the name of the operation. Both exceptions build
 * their what() text once, in the constructor, because what() is noexcept and hands out a pointer
 * into the object. failureText() goes the other way, from a stored exception back to text.
 */
#include "services/api_exception.h"

#include "models/json_read.h"

#include <QCborArray>
#include <QCborMap>

namespace tavrix {

QString failureKindName(ApiFailureKind kind)
{
    switch (kind) {
    case ApiFailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case ApiFailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case ApiFailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case ApiFailureKind::badResponse: return QStringLiteral("badResponse");
    case ApiFailureKind::cancel: return QStringLiteral("cancel");
    case ApiFailureKind::connectionError: return QStringLiteral("connectionError");
    case ApiFailureKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

bool isNetworkFailure(ApiFailureKind kind)
{
    return kind == ApiFailureKind::connectionError || kind == ApiFailureKind::connectionTimeout
        || kind == ApiFailureKind::sendTimeout || kind == ApiFailureKind::receiveTimeout;
}

namespace {

bool isJsonContentType(const QString &contentType)
{
    // Parameters and letter case do not count: "Application/Problem+JSON; charset=utf-8" is
    // compared as "application/problem+json" and matches the second test.
    const QString mime = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return mime == QLatin1String("application/json")
        || (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
}

} // namespace

std::optional<QCborValue> decodeReplyBody(const QByteArray &bytes, const QString &contentType, bool keepMalformed)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (isJsonContentType(contentType)) {
        // Only JSON types treat white space as no body; in plain text it is content.
        if (bytes.trimmed().isEmpty())
            return std::nullopt;
        try {
            QCborValue v = json::parse(bytes);
            if (v.isNull())  // a JSON null is no body
                return std::nullopt;
            return v;
        } catch (const RecordError &) {
            // A kept malformed body leaves the JSON branch here and is returned as text below.
            if (!keepMalformed)
                throw;
        }
    }
    return QCborValue(QString::fromUtf8(bytes));
}

HttpFailure::HttpFailure(ApiFailureKind kind, QByteArray method, QString path, std::optional<int> statusCode,
                         std::optional<QCborValue> body, QString detail)
    : m_kind(kind), m_method(std::move(method)), m_path(std::move(path)), m_statusCode(statusCode),
      m_body(std::move(body)), m_detail(std::move(detail))
{
    // The three values go in with one arg() call: with chained calls, a "%20" in the path would be
    // taken for a placeholder.
    QString text = QStringLiteral("HttpFailure [%1]: %2 %3").arg(failureKindName(m_kind), QString::fromLatin1(m_method), m_path);
    if (m_statusCode)
        text += QStringLiteral(" (%1)").arg(*m_statusCode);
    if (!m_detail.isEmpty())
        text += QStringLiteral(": ") + m_detail;
    m_what = text.toUtf8();
}

ApiException::ApiException(QString operation, QString message, std::optional<int> statusCode,
                           std::exception_ptr cause, std::optional<ApiFailureKind> kind)
    : m_operation(std::move(operation)), m_message(std::move(message)), m_statusCode(statusCode),
      m_cause(std::move(cause)), m_kind(kind)
{
    m_what = toString().toUtf8();
}

// The failure is stored twice: as an exception_ptr for callers that rethrow the cause, and typed
// for httpFailure(). Copies of the exception share the typed one.
ApiException::ApiException(QString operation, const HttpFailure &failure)
    : m_operation(std::move(operation)), m_message(transportMessage(failure)), m_statusCode(failure.statusCode()),
      m_cause(std::make_exception_ptr(failure)), m_kind(failure.kind()),
      m_http(std::make_shared<const HttpFailure>(failure))
{
    m_what = toString().toUtf8();
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(") + m_operation + QStringLiteral("): ") + m_message;
}

QString ApiException::transportMessage(const HttpFailure &f)
{
    // Without a status the kind stands in, as in "HTTP GET /notes failed [connectionTimeout]".
    QString m = QStringLiteral("HTTP ") + QString::fromLatin1(f.method()) + QLatin1Char(' ') + f.path()
        + QStringLiteral(" failed");
    if (f.statusCode())
        m += QStringLiteral(" (") + QString::number(*f.statusCode()) + QLatin1Char(')');
    else
        m += QStringLiteral(" [") + failureKindName(f.kind()) + QLatin1Char(']');
    if (f.body())
        m += QStringLiteral(" - ") + renderBody(*f.body());
    return m;
}

// Recurses through keys, values and list items, so {"a": ["b", "c"]} becomes {a: [b, c]} and an
// empty map gives {}. Texts are not quoted, so the result is for reading, not for parsing.
QString ApiException::renderBody(const QCborValue &v)
{
    switch (v.type()) {
    case QCborValue::Map: {
        const QCborMap map = v.toMap();
        QString out = QStringLiteral("{");
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += renderBody(it.key()) + QStringLiteral(": ") + renderBody(it.value());
        }
        return out + QLatin1Char('}');
    }
    case QCborValue::Array: {
        const QCborArray list = v.toArray();
        QString out = QStringLiteral("[");
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            out += renderBody(list.at(i));
        }
        return out + QLatin1Char(']');
    }
    default:
        return json::textForm(v);
    }
}

QString failureText(const std::exception_ptr &failure, const QString &unknown)
{
    // Rethrowing is the way to learn an exception_ptr's type; the pointer must not be null.
    // ApiException is caught before std::exception, its base.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return unknown;
}

} // namespace tavrix
