#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;

namespace tavrix {

class ConnectivityMonitor;

// What the engine drives: the notes controller's refresh (which flushes the queue first) and its count
// of pending operations.
class SyncTarget
{
public:
    virtual ~SyncTarget() = default;
    virtual void requestRefresh() = 0;  // started, not awaited
    virtual int pendingCount() const = 0;
};

// Refreshes at start, on every connectivity event that reports a connection, every period while
// operations are pending, and when the server is reachable again while they are. While `hold` answers true
// (Wi-Fi only on a metered connection) the connectivity, periodic and reachability refreshes are skipped;
// the start's and everything the user asks for still run.
class SyncEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 300 * 1000;

    SyncEngine(SyncTarget *notes, ConnectivityMonitor *connectivity, QObject *parent = nullptr);
    ~SyncEngine() override;

    void start();
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    // Takes effect at once when running.
    void setPeriodMs(int ms);
    int periodMs() const { return m_periodMs; }
    void setHold(std::function<bool()> hold) { m_hold = std::move(hold); }
    // The server answered on another channel (the live hub connected): while running, a refresh when
    // operations are pending, unless held.
    void serverReachable();

private:
    SyncTarget *m_notes;
    QPointer<ConnectivityMonitor> m_connectivity;
    QMetaObject::Connection m_subscription;
    QTimer *m_timer = nullptr;
    int m_periodMs = kPeriodMs;
    std::function<bool()> m_hold;
    bool held() const;
};

} // namespace tavrix
