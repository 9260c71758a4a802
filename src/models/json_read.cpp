#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>

namespace tavrix::json {

QCborValue parse(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        throw RecordError(RecordError::Kind::Format,
                          QStringLiteral("Malformed JSON at offset %1: %2").arg(err.offset).arg(err.errorString()));
    if (doc.isObject())
        return QCborMap::fromJsonObject(doc.object());
    if (doc.isArray())
        return QCborArray::fromJsonArray(doc.array());
    return QCborValue(nullptr);
}

namespace {

void writeString(QByteArray &out, const QString &s)
{
    out += '"';
    qsizetype runStart = 0;  // characters that need no escape are converted in runs (surrogate pairs intact)
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += QStringView(s).mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        const char *escape = nullptr;
        switch (u) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        if (!escape && u >= 0x20)
            continue;
        flush(i);
        runStart = i + 1;
        if (escape) {
            out += escape;
        } else {
            out += "\\u";
            out += QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    flush(s.size());
    out += '"';
}

void writeValue(QByteArray &out, const QCborValue &v, int indent, int depth)
{
    auto newline = [&](int d) {
        if (indent > 0) {
            out += '\n';
            out += QByteArray(indent * d, ' ');
        }
    };
    switch (v.type()) {
    case QCborValue::Integer: out += QByteArray::number(v.toInteger()); break;
    case QCborValue::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            out += "null";
        else if (d == std::trunc(d) && std::fabs(d) < 1e15)
            out += QByteArray::number(qint64(d)) + ".0";
        else
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QCborValue::True: out += "true"; break;
    case QCborValue::False: out += "false"; break;
    case QCborValue::String: writeString(out, v.toString()); break;
    case QCborValue::Array: {
        const QCborArray a = v.toArray();
        out += '[';
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            newline(depth + 1);
            writeValue(out, a.at(i), indent, depth + 1);
        }
        if (!a.isEmpty())
            newline(depth);
        out += ']';
        break;
    }
    case QCborValue::Map: {
        const QCborMap m = v.toMap();
        out += '{';
        bool first = true;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            writeString(out, it.key().isString() ? it.key().toString() : textForm(it.key()));
            out += indent > 0 ? ": " : ":";
            writeValue(out, it.value(), indent, depth + 1);
        }
        if (!m.isEmpty())
            newline(depth);
        out += '}';
        break;
    }
    case QCborValue::DateTime: writeString(out, v.toDateTime().toString(Qt::ISODateWithMs)); break;
    default: out += "null"; break;
    }
}

} // namespace

QByteArray write(const QCborValue &value, int indent)
{
    QByteArray out;
    writeValue(out, value, indent, 0);
    return out;
}

QString typeName(const QCborValue &v)
{
    switch (v.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined: return QStringLiteral("Null");
    case QCborValue::True:
    case QCborValue::False: return QStringLiteral("bool");
    case QCborValue::Integer: return QStringLiteral("int");
    case QCborValue::Double: return QStringLiteral("double");
    case QCborValue::String: return QStringLiteral("String");
    case QCborValue::Array: return QStringLiteral("List<dynamic>");
    case QCborValue::Map: return QStringLiteral("Map<String, dynamic>");
    default: return QStringLiteral("Object");
    }
}

QString textForm(const QCborValue &v)
{
    switch (v.type()) {
    case QCborValue::String: return v.toString();
    case QCborValue::Null:
    case QCborValue::Undefined: return QStringLiteral("null");
    case QCborValue::DateTime: return v.toDateTime().toString(Qt::ISODateWithMs);
    default: return QString::fromUtf8(write(v));
    }
}

void typeError(const QString &field, const QString &expected, const QCborValue &got)
{
    throw RecordError(RecordError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type '%2' in '%3'")
                          .arg(typeName(got), expected, field));
}

std::optional<QCborValue> lookup(const QCborMap &o, const QString &key)
{
    const auto it = o.constFind(key);
    if (it != o.constEnd())
        return it.value();
    return std::nullopt;
}

std::optional<QCborValue> lookupBoth(const QCborMap &o, const QString &key)
{
    if (auto v = lookup(o, key))
        return v;
    QString capital = key;
    if (!capital.isEmpty())
        capital[0] = capital[0].toUpper();
    return lookup(o, capital);
}

namespace {
bool isNone(const std::optional<QCborValue> &v) { return !v || v->isNull() || v->isUndefined(); }
}

std::optional<QString> optText(const std::optional<QCborValue> &v, const QString &field)
{
    if (isNone(v))
        return std::nullopt;
    if (!v->isString())
        typeError(field, QStringLiteral("String?"), *v);
    return v->toString();
}

bool boolOr(const std::optional<QCborValue> &v, const QString &field, bool dflt)
{
    if (isNone(v))
        return dflt;
    if (!v->isBool())
        typeError(field, QStringLiteral("bool?"), *v);
    return v->toBool();
}

std::optional<qint64> optInteger(const std::optional<QCborValue> &v, const QString &field)
{
    if (isNone(v))
        return std::nullopt;
    if (v->isInteger())
        return v->toInteger();
    if (!v->isDouble())
        typeError(field, QStringLiteral("num?"), *v);
    const double d = v->toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        typeError(field, QStringLiteral("int"), *v);
    return qint64(std::trunc(d));
}

std::optional<DateTime> optDate(const std::optional<QCborValue> &v)
{
    if (isNone(v))
        return std::nullopt;
    return DateTime::parse(textForm(*v));
}

} // namespace tavrix::json
