#pragma once

#include "models/date_time.h"
#include "models/record_error.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>

#include <optional>

// JSON values are held as QCborValue: maps keep their key order, and integers stay apart from reals.
namespace tavrix::json {

// Parses JSON text of any value (object, array, text, number, flag or null) with objects in their key order
// and integers apart from reals ("3" is an integer, "3.0" and "3e0" are reals); throws RecordError (Format)
// with the offset on malformed text.
QCborValue parse(const QByteArray &text);
// Writes JSON text with the maps' key order kept; indent > 0 pretty-prints with that many spaces.
QByteArray write(const QCborValue &value, int indent = 0);
inline QCborMap fromJsonObject(const QJsonObject &o) { return QCborMap::fromJsonObject(o); }

// Name of a value's type, for error texts.
QString typeName(const QCborValue &v);
// A value's text form: texts as they are, integers as digits, reals with a fraction ("42.0"),
// null as "null", maps and lists as compact JSON.
QString textForm(const QCborValue &v);

[[noreturn]] void typeError(const QString &field, const QString &expected, const QCborValue &got);

// The value under "key" or, when that key is absent, under the key with a capital first letter.
// A present key wins even when its value is null. Absent under both: std::nullopt.
std::optional<QCborValue> lookupBoth(const QCborMap &o, const QString &key);
std::optional<QCborValue> lookup(const QCborMap &o, const QString &key);

// Typed readers: absent or null gives the default / none; a value of another type is a type error.
std::optional<QString> optText(const std::optional<QCborValue> &v, const QString &field);
bool boolOr(const std::optional<QCborValue> &v, const QString &field, bool dflt);
// Any number, truncated toward zero.
std::optional<qint64> optInteger(const std::optional<QCborValue> &v, const QString &field);
// Any value's text form parsed as a date-time; unparsable gives none.
std::optional<DateTime> optDate(const std::optional<QCborValue> &v);

inline QCborValue orNull(const std::optional<QString> &v) { return v ? QCborValue(*v) : QCborValue(nullptr); }
inline QCborValue orNull(const std::optional<DateTime> &v) { return v ? QCborValue(v->toIso8601()) : QCborValue(nullptr); }
inline QCborValue orNull(const std::optional<qint64> &v) { return v ? QCborValue(*v) : QCborValue(nullptr); }

} // namespace tavrix::json
