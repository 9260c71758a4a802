/*
 * Decides when the notes target has to refresh, and starts the refresh without learning its
 * outcome. The timer doubles as the running flag: start() creates it, stop() deletes it, and
 * serverReachable() does nothing without it. The timer and serverReachable() need pending
 * operations, while a connectivity event refreshes even with none. The target is a plain pointer
 * used without a check, so it must outlive a running engine.
 */
#include "state/sync_engine.h"

#include "platform/connectivity.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSyncEngine, "tavrix.syncengine")

namespace tavrix {

SyncEngine::SyncEngine(SyncTarget *notes, ConnectivityMonitor *connectivity, QObject *parent)
    : QObject(parent), m_notes(notes), m_connectivity(connectivity)
{
}

SyncEngine::~SyncEngine()
{
    if (m_timer || m_subscription)
        stop();
}

void SyncEngine::start()
{
    qCDebug(lcSyncEngine) << "[SyncEngine] Starting...";
    // A second start() while running replaces the subscription and the timer; otherwise one event
    // would cause two refreshes.
    QObject::disconnect(m_subscription);
    delete m_timer;
    m_timer = nullptr;

    if (m_connectivity) {
        m_subscription = connect(m_connectivity, &ConnectivityMonitor::changed, this,
                                 [this](const QList<ConnectionKind> &kinds) {
                                     // The first kind other than none settles the event, so two
                                     // live connections still give one refresh; an empty list
                                     // gives none.
                                     for (ConnectionKind k : kinds) {
                                         if (k != ConnectionKind::none) {
                                             if (held()) {
                                                 qCDebug(lcSyncEngine) << "[SyncEngine] Metered connection, Wi-Fi only: waiting.";
                                                 return;
                                             }
                                             qCDebug(lcSyncEngine) << "[SyncEngine] Connection restored, triggering sync.";
                                             m_notes->requestRefresh();
                                             return;
                                         }
                                     }
                                 });
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(m_periodMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_notes->pendingCount() > 0 && !held()) {
            qCDebug(lcSyncEngine) << "[SyncEngine] Periodic check: Pending ops found, syncing.";
            m_notes->requestRefresh();
        }
    });
    m_timer->start();
    m_notes->requestRefresh();
}

void SyncEngine::setPeriodMs(int ms)
{
    m_periodMs = ms;
    // QTimer::start(ms) also restarts the countdown, so an unchanged period is skipped and the
    // next check is not pushed back.
    if (m_timer && m_timer->interval() != ms)
        m_timer->start(ms);
}

void SyncEngine::serverReachable()
{
    if (!m_timer || m_notes->pendingCount() <= 0 || held())
        return;
    qCDebug(lcSyncEngine) << "[SyncEngine] Server reachable, pending ops found, syncing.";
    m_notes->requestRefresh();
}

bool SyncEngine::held() const
{
    // Without a hold function nothing is held; calling an empty std::function would throw.
    return m_hold && m_hold();
}

void SyncEngine::stop()
{
    QObject::disconnect(m_subscription);
    m_subscription = {};
    delete m_timer;
    m_timer = nullptr;
    qCDebug(lcSyncEngine) << "[SyncEngine] Stopped.";
}

} // namespace tavrix
