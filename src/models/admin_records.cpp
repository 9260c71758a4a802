/*
 * Builds the administration records from decoded reply maps, reading field by field with the
 * shared JSON helpers. A missing or null value takes its default, while a value of the wrong type
 * ends the whole record with an exception, so no half-filled record reaches the caller. The small
 * helpers at the top settle what counts as missing and what replaces it.
 */
#include "models/admin_records.h"

#include "models/json_read.h"

namespace tavrix {

using namespace json;

namespace {

// Absent, null and undefined count as the same. An empty string is a value, not a missing one.
bool isNone(const std::optional<QCborValue> &v) { return !v || v->isNull() || v->isUndefined(); }

qint64 integerOr0(const QCborMap &o, const QString &key)
{
    return optInteger(lookup(o, key), key).value_or(0);
}

QString textOr(const QCborMap &o, const QString &key, const QString &dflt = QString())
{
    const auto v = lookup(o, key);
    // Takes a value of any type and converts it to text, unlike the optText fields, which insist
    // on text. This lets an id arrive as a number.
    return isNone(v) ? dflt : textForm(*v);
}

DateTime dateOrNow(const QCborMap &o, const QString &key)
{
    const auto v = lookup(o, key);
    // Each call reads the clock, so two records built from the same map without a date can compare
    // unequal.
    if (isNone(v))
        return DateTime::nowLocal();
    if (!v->isString())
        typeError(key, QStringLiteral("String"), *v);
    // An empty string gets this far and throws, because it is not a date and does not count as
    // missing.
    const auto parsed = DateTime::parse(v->toString());
    if (!parsed)
        throw RecordError(RecordError::Kind::DateFormat, QStringLiteral("Invalid date format: ") + v->toString());
    return *parsed;
}

} // namespace

TopUserItem TopUserItem::fromJson(const QCborMap &o)
{
    TopUserItem t;
    t.username = optText(lookup(o, QStringLiteral("username")), QStringLiteral("username")).value_or(QString());
    t.noteCount = integerOr0(o, QStringLiteral("noteCount"));
    return t;
}

AdminStats AdminStats::fromJson(const QCborMap &o)
{
    AdminStats s;
    s.totalUsers = integerOr0(o, QStringLiteral("totalUsers"));
    s.pendingUsers = integerOr0(o, QStringLiteral("pendingUsers"));
    s.totalNotes = integerOr0(o, QStringLiteral("totalNotes"));
    s.archivedNotes = integerOr0(o, QStringLiteral("archivedNotes"));
    s.todayActiveUsers = integerOr0(o, QStringLiteral("todayActiveUsers"));

    const auto uptime = lookup(o, QStringLiteral("serverUptimeHours"));
    // CBOR keeps integers and doubles apart, so 36 and 36.5 take different branches; the text "36"
    // is a type error.
    if (!isNone(uptime)) {
        if (uptime->isInteger())
            s.serverUptimeHours = double(uptime->toInteger());
        else if (uptime->isDouble())
            s.serverUptimeHours = uptime->toDouble();
        else
            typeError(QStringLiteral("serverUptimeHours"), QStringLiteral("num?"), *uptime);
    }

    const auto top = lookup(o, QStringLiteral("topUsers"));
    if (!isNone(top)) {
        if (!top->isArray())
            typeError(QStringLiteral("topUsers"), QStringLiteral("List<dynamic>?"), *top);
        // Keeps the order of the reply. One bad entry fails the entire statistics record instead
        // of being skipped.
        for (const QCborValue &item : top->toArray()) {
            if (!item.isMap())
                typeError(QStringLiteral("topUsers"), QStringLiteral("Map<String, dynamic>"), item);
            s.topUsers.append(TopUserItem::fromJson(item.toMap()));
        }
    }
    return s;
}

AdminUserListItem AdminUserListItem::fromJson(const QCborMap &o)
{
    AdminUserListItem u;
    u.userNumber = optText(lookup(o, QStringLiteral("userNumber")), QStringLiteral("userNumber")).value_or(QString());
    u.username = optText(lookup(o, QStringLiteral("username")), QStringLiteral("username")).value_or(QString());
    u.deviceId = optText(lookup(o, QStringLiteral("deviceId")), QStringLiteral("deviceId")).value_or(QString());
    u.noteCount = integerOr0(o, QStringLiteral("noteCount"));
    u.isApproved = boolOr(lookup(o, QStringLiteral("isApproved")), QStringLiteral("isApproved"), false);
    u.createdAt = dateOrNow(o, QStringLiteral("createdAt"));
    return u;
}

ModerationItem ModerationItem::fromJson(const QCborMap &o)
{
    ModerationItem m;
    m.noteId = textOr(o, QStringLiteral("noteId"));
    m.userNumber = textOr(o, QStringLiteral("userNumber"));
    m.username = textOr(o, QStringLiteral("username"));
    m.title = textOr(o, QStringLiteral("title"));
    m.contentPreview = textOr(o, QStringLiteral("contentPreview"));
    m.createdAt = dateOrNow(o, QStringLiteral("createdAt"));
    // The only text here whose default is not empty.
    m.status = textOr(o, QStringLiteral("status"), QStringLiteral("normal"));
    return m;
}

} // namespace tavrix
