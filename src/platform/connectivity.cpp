/*
 * Turns Qt's network state into ConnectionKind events. Both change signals lead to emitCurrent,
 * which reads the state afresh and emits a list with a single kind. The constructor emits nothing,
 * so listeners hear only of later changes.
 */
#include "platform/connectivity.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

namespace tavrix {

SystemConnectivityMonitor::SystemConnectivityMonitor(QObject *parent) : ConnectivityMonitor(parent)
{
    // Loading comes first, because instance() returns null until a backend is loaded.
    m_available = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    auto *info = QNetworkInformation::instance();
    if (!m_available || !info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivityMonitor::emitCurrent);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivityMonitor::emitCurrent);
}

bool SystemConnectivityMonitor::isMetered() const
{
    // Only backends with the Metered feature know it; the others answer false.
    auto *info = QNetworkInformation::instance();
    return m_available && info && info->isMetered();
}

void SystemConnectivityMonitor::emitCurrent()
{
    auto *info = QNetworkInformation::instance();
    if (!info)
        return;
    const auto reach = info->reachability();
    // An unknown state counts as offline. Local or site-only reachability does not, and goes on to
    // the medium below.
    if (reach == QNetworkInformation::Reachability::Disconnected
        || reach == QNetworkInformation::Reachability::Unknown) {
        emit changed({ConnectionKind::none});
        return;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: emit changed({ConnectionKind::wifi}); break;
    case QNetworkInformation::TransportMedium::Ethernet: emit changed({ConnectionKind::ethernet}); break;
    case QNetworkInformation::TransportMedium::Cellular: emit changed({ConnectionKind::mobile}); break;
    // Bluetooth and an unknown medium end here: connected, but of no named kind.
    default: emit changed({ConnectionKind::other}); break;
    }
}

} // namespace tavrix
