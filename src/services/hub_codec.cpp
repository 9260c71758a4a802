/*
 * Turns the hub's text stream into Message values and Message values back into text. Incoming text
 * is cut at the separators by a RecordSplitter, which is the only state here, so one splitter
 * serves one stream and must be fed in order of arrival. A record then goes to
 * parseHandshakeResponse() or parseMessage(), which share parseObject() and report bad input as
 * ProtocolError. In the other direction the writers fill a CBOR map and end in record(), which
 * makes the JSON and adds the separator.
 */
#include "services/hub_codec.h"

#include "models/json_read.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tavrix::hub {

// Walks from separator to separator and keeps what follows the last one. With | for the separator,
// "ab|c" returns "ab" and keeps "c"; a following "d|" returns "cd".
QStringList RecordSplitter::feed(const QString &text, QString *dropped)
{
    QStringList records;
    qsizetype from = 0;
    for (;;) {
        const qsizetype sep = text.indexOf(QChar(kRecordSeparator), from);
        if (sep < 0)
            break;
        if (m_skipping) {
            m_skipping = false;  // the end of the oversized record
        } else if (m_buffer.isEmpty()) {
            // The record began and ended in this text, so the buffer is not needed. Two separators
            // in a row give an empty record.
            records.append(text.mid(from, sep - from));
        } else {
            m_buffer.append(QStringView(text).mid(from, sep - from));
            records.append(m_buffer);
            m_buffer.clear();
        }
        from = sep + 1;
    }
    // Text that ends on a separator leaves no tail. While an oversized record is being skipped its
    // tail is discarded, so the buffer stays empty.
    if (from < text.size() && !m_skipping) {
        // Measured before appending, so the buffer never holds more than the cap. With a cap of
        // 10, a buffer of 6 and a tail of 4 is kept, a tail of 5 is dropped.
        if (m_buffer.size() + (text.size() - from) > m_max) {
            // Dropped up to its separator; the records before and after it are still good.
            m_buffer.clear();
            m_skipping = true;
            if (dropped)
                *dropped = QStringLiteral("Record longer than %1 characters dropped").arg(m_max);
        } else {
            m_buffer.append(QStringView(text).mid(from));
        }
    }
    return records;
}

namespace {

// Translates the reader's RecordError, so that callers have a single exception type to catch.
QCborMap parseObject(const QString &record)
{
    QCborValue v;
    try {
        v = json::parse(record.toUtf8());
    } catch (const RecordError &e) {
        throw ProtocolError(e.message());
    }
    // The quoted record is cut to 200 characters to keep a large one out of the message text.
    if (!v.isMap())
        throw ProtocolError(QStringLiteral("Expected a JSON object, got: %1").arg(record.left(200)));
    return v.toMap();
}

// A missing key and a JSON null both give nothing, while an empty string counts as a value. Any
// other type is refused, not converted.
std::optional<QString> optString(const QCborMap &o, const char *key)
{
    const QCborValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw ProtocolError(QStringLiteral("\"%1\" must be a string, got %2").arg(QLatin1String(key), json::typeName(v)));
    return v.toString();
}

} // namespace

namespace {

// The fields of a message whose type is known.
std::optional<Message> readFields(const QCborMap &o, qint64 type)
{
    Message m;
    switch (type) {
    case int(MessageType::Invocation): {
        m.type = MessageType::Invocation;
        m.invocationId = optString(o, "invocationId");
        const std::optional<QString> target = optString(o, "target");
        if (!target || target->isEmpty())
            throw ProtocolError(QStringLiteral("Invocation without a target"));
        m.target = *target;
        // Missing or null arguments leave the array empty, so a reader of the message need not
        // tell the cases apart.
        const QCborValue args = o.value(QLatin1String("arguments"));
        if (args.isArray())
            m.arguments = args.toArray();
        else if (!args.isUndefined() && !args.isNull())
            throw ProtocolError(QStringLiteral("Invocation arguments must be an array, got %1").arg(json::typeName(args)));
        return m;
    }
    case int(MessageType::Completion): {
        m.type = MessageType::Completion;
        m.invocationId = optString(o, "invocationId");
        if (!m.invocationId)
            throw ProtocolError(QStringLiteral("Completion without an invocation id"));
        m.error = optString(o, "error");
        // A missing key reads as undefined, which differs from null: "result": null is a result,
        // and together with an error it is refused below.
        m.result = o.value(QLatin1String("result"));
        if (m.error && !m.result.isUndefined())
            throw ProtocolError(QStringLiteral("Completion with both a result and an error"));
        return m;
    }
    case int(MessageType::Ping):
        m.type = MessageType::Ping;
        return m;
    case int(MessageType::Close): {
        m.type = MessageType::Close;
        m.error = optString(o, "error");
        const QCborValue allow = o.value(QLatin1String("allowReconnect"));
        if (allow.isBool())
            m.allowReconnect = allow.toBool();
        else if (!allow.isUndefined() && !allow.isNull())
            throw ProtocolError(QStringLiteral("\"allowReconnect\" must be a boolean, got %1").arg(json::typeName(allow)));
        return m;
    }
    default:
        return std::nullopt;  // streams, cancellations and types this client does not know
    }
}

} // namespace

std::optional<Message> parseMessage(const QString &record)
{
    const QCborMap o = parseObject(record);
    const QCborValue typeValue = o.value(QLatin1String("type"));
    qint64 type = 0;
    // A whole number written as a double is accepted: 1.0 is read as 1, 1.5 is refused. The bound
    // of 1e9 keeps the conversion to qint64 in range.
    if (typeValue.isInteger()) {
        type = typeValue.toInteger();
    } else if (typeValue.isDouble() && std::trunc(typeValue.toDouble()) == typeValue.toDouble()
               && std::fabs(typeValue.toDouble()) < 1e9) {
        type = qint64(typeValue.toDouble());
    } else {
        throw ProtocolError(QStringLiteral("Message without a numeric \"type\": %1").arg(record.left(200)));
    }
    try {
        return readFields(o, type);
    } catch (const ProtocolError &e) {
        // The type is added here because readFields() throws without it. The connection needs it
        // to tell a broken completion, which ends the connection, from other bad records, which it
        // drops.
        throw ProtocolError(e.message(), MessageType(type));
    }
}

namespace {

// QJsonDocument escapes control characters (the separator among them) and keeps surrogate pairs whole.
QString record(const QCborMap &o)
{
    return QString::fromUtf8(QJsonDocument(o.toJsonObject()).toJson(QJsonDocument::Compact)) + QChar(kRecordSeparator);
}

} // namespace

QString writeHandshakeRequest()
{
    QCborMap o;
    o.insert(QLatin1String("protocol"), QStringLiteral("json"));
    o.insert(QLatin1String("version"), 1);
    return record(o);
}

// Optional fields are left out when unset, so parseMessage() reads the same state back. A ping
// comes out with its type alone.
QString writeMessage(const Message &m)
{
    QCborMap o;
    o.insert(QLatin1String("type"), int(m.type));
    switch (m.type) {
    case MessageType::Invocation:
        if (m.invocationId)
            o.insert(QLatin1String("invocationId"), *m.invocationId);
        o.insert(QLatin1String("target"), m.target);
        o.insert(QLatin1String("arguments"), m.arguments);
        break;
    case MessageType::Completion:
        o.insert(QLatin1String("invocationId"), m.invocationId.value_or(QString()));
        // The error takes precedence over the result, since a completion carrying both is refused
        // by parseMessage().
        if (m.error)
            o.insert(QLatin1String("error"), *m.error);
        else if (!m.result.isUndefined())
            o.insert(QLatin1String("result"), m.result);
        break;
    case MessageType::Close:
        if (m.error)
            o.insert(QLatin1String("error"), *m.error);
        if (m.allowReconnect)
            o.insert(QLatin1String("allowReconnect"), true);
        break;
    default:
        break;
    }
    return record(o);
}

// The id is set in every case, and it is what the hub repeats in its completion.
QString writeInvocation(const QString &invocationId, const QString &target, const QCborArray &arguments)
{
    Message m;
    m.type = MessageType::Invocation;
    m.invocationId = invocationId;
    m.target = target;
    m.arguments = arguments;
    return writeMessage(m);
}

QString writePing()
{
    Message m;
    m.type = MessageType::Ping;
    return writeMessage(m);
}

std::optional<QString> parseHandshakeResponse(const QString &text)
{
    const QCborMap o = parseObject(text);
    // A "type" marks an ordinary message, which must not pass for an accepted handshake just
    // because it has no "error".
    if (o.contains(QLatin1String("type")))
        throw ProtocolError(QStringLiteral("Expected a handshake response from the server."));
    const QCborValue error = o.value(QLatin1String("error"));
    if (error.isUndefined() || error.isNull())
        return std::nullopt;
    // An error that is not text still means refusal, so it is turned into text and returned.
    return error.isString() ? error.toString() : json::textForm(error);
}

} // namespace tavrix::hub
