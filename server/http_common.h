#pragma once

// What the route files of the HTTP server share: replies, field readers and tokens.

#include "notes_http_server.h"

#include "models/date_time.h"
#include "models/json_read.h"

#include <QCborArray>
#include <QCborMap>
#include <QLoggingCategory>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace devserver {

using tavrix::DateTime;
namespace json = tavrix::json;

[[noreturn]] void fail(int status, const QString &code);

QString nowIso();
qint64 nowMs();

HttpResponse jsonResponse(int status, const QCborValue &value);
// A JSON object with these members, in this order.
QCborMap object(std::initializer_list<std::pair<QString, QCborValue>> members);
HttpResponse errorResponse(int status, const QString &code, const QString &detail = QString());
HttpResponse noContent();

QByteArray randomToken(int bytes);
QByteArray tokenHash(const QByteArray &token);

// A required text field.
QString text(const QCborMap &o, const char *key);
// An optional text field; none when absent or null.
std::optional<QString> optionalText(const QCborMap &o, const char *key);
QStringList textList(const QCborMap &o, const char *key);
std::optional<qint64> parseId(const QString &text);

// A device as the account and administration routes list it.
QCborMap deviceJson(const DeviceRow &d);

} // namespace devserver
