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
    // True when the connection is known to be charged by volume (mobile data, a metered Wi-Fi).
    virtual bool isMetered() const { return false; }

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
    bool isMetered() const override;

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
    bool isMetered() const override { return metered; }
    bool metered = false;
};

} // namespace tavrix
