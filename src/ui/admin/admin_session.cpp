#include "ui/admin/admin_session.h"

#include "services/api_service.h"
#include "services/attempt.h"

#include <algorithm>

namespace tavrix {

namespace {

// Overwrites the characters the text holds before letting it go (a copy shared elsewhere keeps its own).
void wipe(QString &text)
{
    if (text.isDetached())
        std::fill(text.begin(), text.end(), QChar(u'\0'));
    text = QString();
}

} // namespace

AdminSession::AdminSession(QObject *parent) : QObject(parent) {}

AdminSession::~AdminSession() { wipe(m_key); }

void AdminSession::setApi(ApiService *api)
{
    if (m_api == api)
        return;
    m_api = api;
    emit apiChanged();
}


void AdminSession::submit(const QString &key) { submitNow(key); }

QCoro::Task<bool> AdminSession::submitNow(QString key)
{
    if (key.isEmpty() || m_checking)
        co_return false;
    QPointer<AdminSession> self(this);
    if (!m_api) {
        emit refused();
        co_return false;
    }
    m_checking = true;
    emit checkingChanged();
    // The statistics only prove the key; they are not kept.
    const auto outcome = co_await attempt(m_api->getAdminStats(key));
    if (!self) {
        wipe(key);
        co_return false;
    }
    m_checking = false;
    emit checkingChanged();
    if (!outcome) {
        wipe(key);
        emit refused();
        co_return false;
    }
    // The key that was tested, not whatever the field may hold by now.
    wipe(m_key);
    m_key = key;
    wipe(key);
    m_keyAccepted = true;
    emit keyAcceptedChanged();
    co_return true;
}

void AdminSession::clear()
{
    wipe(m_key);
    if (m_keyAccepted) {
        m_keyAccepted = false;
        emit keyAcceptedChanged();
    }
}

} // namespace tavrix
