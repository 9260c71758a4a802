#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The SignalR hub protocol, JSON encoding, version 1: records separated by 0x1E, the handshake, and the
// message types the client speaks (invocation, completion, ping, close).
namespace tavrix::hub {

inline constexpr char16_t kRecordSeparator = 0x1E;

enum class MessageType {
    Invocation = 1,
    StreamItem = 2,
    Completion = 3,
    StreamInvocation = 4,
    CancelInvocation = 5,
    Ping = 6,
    Close = 7,
};

// A record that is not a readable message of the protocol. When its "type" could be read, messageType()
// says which message it claimed to be.
class ProtocolError : public std::runtime_error
{
public:
    explicit ProtocolError(const QString &message, std::optional<MessageType> type = std::nullopt)
        : std::runtime_error(message.toStdString()), m_message(message), m_type(type) {}
    QString message() const { return m_message; }
    std::optional<MessageType> messageType() const { return m_type; }

private:
    QString m_message;
    std::optional<MessageType> m_type;
};

// Splits incoming text into records. A record may arrive in pieces over several messages, and one message
// may carry several records; the unfinished tail waits for the next message.
class RecordSplitter
{
public:
    // Default cap on an unfinished record: a peer that never sends a separator cannot grow the buffer for ever.
    static constexpr qsizetype kDefaultMaxRecord = 16 * 1024 * 1024;

    explicit RecordSplitter(qsizetype maxRecordChars = kDefaultMaxRecord) : m_max(maxRecordChars) {}

    // The records completed by this piece of text. An unfinished record that grows past the cap is dropped
    // (the stream goes on with the next record), and *dropped then says so.
    QStringList feed(const QString &text, QString *dropped = nullptr);
    bool hasPartial() const { return !m_buffer.isEmpty() || m_skipping; }
    void clear() { m_buffer.clear(); m_skipping = false; }

private:
    QString m_buffer;
    bool m_skipping = false;
    qsizetype m_max;
};

struct Message
{
    MessageType type = MessageType::Ping;
    // Invocation
    std::optional<QString> invocationId;  // also Completion
    QString target;
    QCborArray arguments;
    // Completion
    QCborValue result;  // undefined when the completion carries no result
    std::optional<QString> error;  // also Close
    // Close
    bool allowReconnect = false;
};

// Reads one record. Returns nothing for a message type the client does not handle. Throws ProtocolError for
// a record that is not a JSON object, lacks a numeric "type", or lacks a field its type requires. A
// completion must carry a text invocation id, and an error that is text and comes without a result.
std::optional<Message> parseMessage(const QString &record);

// Each writer returns a whole record, separator included.
QString writeHandshakeRequest();
QString writeInvocation(const QString &invocationId, const QString &target, const QCborArray &arguments);
QString writePing();
// Any message of the four types above (completions and closes are what a hub sends).
QString writeMessage(const Message &message);

// Reads the handshake response: nothing when the hub accepted, else the hub's error text. Throws ProtocolError
// for a record that is not a handshake response.
std::optional<QString> parseHandshakeResponse(const QString &record);

} // namespace tavrix::hub
