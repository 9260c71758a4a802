/*
 * Builds JSON responses and reads typed fields out of request objects, with small functions for
 * ids, tokens and the current time. The field readers report bad input by throwing HttpError with
 * a status and a short code, so the code after a call can rely on the value. errorResponse() puts
 * such a code into a JSON body.
 */
#include "http_common.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcHttp, "tavrix.devserver.http")

namespace devserver {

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
    // insert() overwrites, so of two members with the same key the later value stays.
    QCborMap m;
    for (const auto &[key, value] : members)
        m.insert(key, value);
    return m;
}

HttpResponse errorResponse(int status, const QString &code, const QString &detail)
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
    // A 204 answer carries no body, so it names no content type either.
    r.contentType.clear();
    return r;
}

QByteArray randomToken(int bytes)
{
    // Rounds up to whole 32-bit words: 5 bytes need two words, and the 3 spare bytes are left out
    // below. Those 5 bytes become 7 characters.
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray raw(reinterpret_cast<const char *>(words.constData()), bytes);
    // The URL-safe alphabet without padding lets the token stand in a header or query as it is.
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Unsalted, so the same token gives the same hash each time and can be found by it.
QByteArray tokenHash(const QByteArray &token) { return QCryptographicHash::hash(token, QCryptographicHash::Sha256); }

// A required text field.
QString text(const QCborMap &o, const char *key)
{
    const QCborValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        throw HttpError{400, QStringLiteral("missing_field:") + QLatin1String(key)};
    // Only the type is checked; an empty string passes.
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

// Absent and null both give an empty list. Entries go through textForm() and are not checked for
// being strings.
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

// The whole text must be a number above zero: 12a, 0, -3 and a value beyond 64 bits give none.
std::optional<qint64> parseId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

QCborMap deviceJson(const DeviceRow &d)
{
    return object({{QStringLiteral("deviceId"), d.deviceId},
                   {QStringLiteral("deviceName"), d.deviceName},
                   {QStringLiteral("lastSeenAt"), d.lastSeenAt},
                   {QStringLiteral("lastUsedAt"), d.lastUsedAt},
                   {QStringLiteral("createdAt"), d.createdAt}});
}

} // namespace devserver
