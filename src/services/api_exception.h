#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tavrix {

// Failure classes of the HTTP transport. The names appear in messages and are matched by screens.
enum class ApiFailureKind { connectionTimeout, sendTimeout, receiveTimeout, badResponse, cancel, connectionError, unknown };

QString failureKindName(ApiFailureKind kind);
// The text of any failure: an ApiException's toString(), another exception's what(), else unknown.
QString failureText(const std::exception_ptr &failure, const QString &unknown = QStringLiteral("Unknown error"));
// connectionError and the three time-outs: the server could not be reached.
bool isNetworkFailure(ApiFailureKind kind);

// A failure of the HTTP transport: no usable reply, or a reply with a status outside 200 to 299.
class HttpFailure : public std::exception
{
public:
    HttpFailure(ApiFailureKind kind, QByteArray method, QString path, std::optional<int> statusCode,
                std::optional<QCborValue> body, QString detail);

    ApiFailureKind kind() const { return m_kind; }
    // Upper-case method and the path as the operation passed it (no base address, no query).
    const QByteArray &method() const { return m_method; }
    const QString &path() const { return m_path; }
    std::optional<int> statusCode() const { return m_statusCode; }
    // The decoded reply body: a JSON value, or text for replies that are not JSON. None when empty.
    const std::optional<QCborValue> &body() const { return m_body; }
    // The transport's own description (for example "Connection refused").
    const QString &detail() const { return m_detail; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    ApiFailureKind m_kind;
    QByteArray m_method;
    QString m_path;
    std::optional<int> m_statusCode;
    std::optional<QCborValue> m_body;
    QString m_detail;
    QByteArray m_what;
};

// A reply body as the client reads it: none when empty; replies of a JSON content type (application/json,
// application/*+json) are decoded, and a JSON null or only white space is none too; other replies are text.
// JSON that does not parse throws RecordError, unless keepMalformed (the body of a refusal): then it is text.
std::optional<QCborValue> decodeReplyBody(const QByteArray &bytes, const QString &contentType, bool keepMalformed);

// The only error that ApiService operations raise.
class ApiException : public std::exception
{
public:
    ApiException(QString operation, QString message, std::optional<int> statusCode, std::exception_ptr cause,
                 std::optional<ApiFailureKind> kind);
    // From a transport failure: status, kind and message are taken from it.
    ApiException(QString operation, const HttpFailure &failure);

    const QString &operation() const { return m_operation; }
    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    std::optional<ApiFailureKind> kind() const { return m_kind; }
    std::exception_ptr cause() const { return m_cause; }
    // The transport failure behind this exception, or null when it came from reading the reply.
    const HttpFailure *httpFailure() const { return m_http.get(); }

    // "ApiException(<operation>): <message>"
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

    // "HTTP <method> <path> failed", then " (<status>)" or " [<kind>]", then " - <body>" when a body arrived.
    static QString transportMessage(const HttpFailure &failure);
    // A body as text: maps as {key: value, ...}, lists as [a, b], texts as they are.
    static QString renderBody(const QCborValue &body);

private:
    QString m_operation;
    QString m_message;
    std::optional<int> m_statusCode;
    std::exception_ptr m_cause;
    std::optional<ApiFailureKind> m_kind;
    std::shared_ptr<const HttpFailure> m_http;
    QByteArray m_what;
};

} // namespace tavrix
