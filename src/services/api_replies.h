#pragma once

// How the API service's operations read replies (api_service*.cpp).
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <optional>

namespace tavrix::api_replies {

inline const QString kTypeMap = QStringLiteral("Map<String, dynamic>");
inline const QString kTypeList = QStringLiteral("List<dynamic>");

// A reply of the wrong type: RecordError (Type), as a cast to `expected` would fail.
[[noreturn]] void castError(const QString &expected, const std::optional<QCborValue> &got);
QCborMap requireMap(const std::optional<QCborValue> &body);
QCborArray requireList(const std::optional<QCborValue> &body);
// The text form of map[key], none when missing or null.
std::optional<QString> optTextForm(const QCborMap &map, const QString &key);
// A request body of one member.
inline QCborMap oneField(const QString &key, const QCborValue &value)
{
    QCborMap body;
    body.insert(key, value);
    return body;
}
// A header value without the line breaks and NULs that would split the header.
QByteArray headerValue(const QString &value);

} // namespace tavrix::api_replies
