#pragma once

#include <QObject>
#include <QString>

class QWebSocket;

namespace devserver {

// Fault controls of the live hub (only with --enable-fault-controls): counts the upgraded hub connections
// (refused ones too), and drops a connection's socket, without an answer, when it invokes the chosen method.
class HubFaults : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Called for every upgraded connection before the hub takes it over, so a dropped call never reaches it.
    void watch(QWebSocket *socket);
    // Empty: no method drops the socket.
    void setDropOn(const QString &method) { m_dropOn = method; }
    QString dropOn() const { return m_dropOn; }
    qint64 opened() const { return m_opened; }

private:
    bool invokes(const QString &text) const;

    QString m_dropOn;
    qint64 m_opened = 0;
};

} // namespace devserver
