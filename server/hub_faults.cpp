#include "hub_faults.h"

#include "models/json_read.h"

#include <QCborMap>
#include <QLoggingCategory>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcHubFaults, "tavrix.devserver.hub")

namespace devserver {

void HubFaults::watch(QWebSocket *socket)
{
    ++m_opened;
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (m_dropOn.isEmpty() || !invokes(text))
            return;
        qCInfo(lcHubFaults).noquote() << "[Hub] fault: dropping the socket on" << m_dropOn;
        socket->abort();
    });
}

// The message holds an invocation of the chosen method (records end with the record separator).
bool HubFaults::invokes(const QString &text) const
{
    const QByteArray bytes = text.toUtf8();
    for (const QByteArray &record : bytes.split('\x1e')) {
        if (record.isEmpty())
            continue;
        try {
            const QCborMap message = tavrix::json::parse(record).toMap();
            if (message.value(QStringLiteral("type")).toInteger() == 1
                && message.value(QStringLiteral("target")).toString() == m_dropOn)
                return true;
        } catch (const std::exception &) {
            // Not a record of ours to judge; the hub answers it.
        }
    }
    return false;
}

} // namespace devserver
