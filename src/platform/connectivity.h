#pragma once

#include <QList>
#include <QObject>

namespace tavrix {

enum class ConnectionKind { none, wifi, ethernet, mobile, other };

// Reports changes of the connection kinds; each event lists the current kinds ({none} when offline).
class ConnectivityMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override = default;

signals:
    void changed(const QList<tavrix::ConnectionKind> &kinds);
};

// QNetworkInformation with the reachability backend (works without NetworkManager).
class SystemConnectivityMonitor : public ConnectivityMonitor
{
    Q_OBJECT
public:
    explicit SystemConnectivityMonitor(QObject *parent = nullptr);
    bool isAvailable() const { return m_available; }

private:
    void emitCurrent();
    bool m_available = false;
};

// For tests: emits what it is told.
class FakeConnectivityMonitor : public ConnectivityMonitor
{
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;
    void report(const QList<ConnectionKind> &kinds) { emit changed(kinds); }
};

} // namespace tavrix
