#include "ui/admin/admin_models.h"

#include "services/api_service.h"
#include "services/attempt.h"
#include "ui/admin/admin_text.h"

namespace tavrix {

namespace {

const QString kError = QStringLiteral("error");
const QString kSuccess = QStringLiteral("success");

QString failureNotice(const QString &lead, std::exception_ptr failure)
{
    return lead + admin::failureText(failure);
}

} // namespace

// ---- AdminScreenModel

AdminScreenModel::AdminScreenModel(QObject *parent) : QObject(parent) {}

void AdminScreenModel::setSession(AdminSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
}

ApiService *AdminScreenModel::api() const { return m_session ? m_session->api() : nullptr; }
QString AdminScreenModel::adminKey() const { return m_session ? m_session->adminKey() : QString(); }

int AdminScreenModel::beginLoad()
{
    ++m_loading;
    emit changed();
    return ++m_generation;
}

bool AdminScreenModel::endLoad(int generation)
{
    --m_loading;
    m_everLoaded = true;
    return generation == m_generation;
}

// ---- AdminUsersModel

AdminUsersModel::AdminUsersModel(QObject *parent) : AdminScreenModel(parent) {}

void AdminUsersModel::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
    emit changed();
}

void AdminUsersModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    rebuild();
    emit changed();
}

void AdminUsersModel::rebuild()
{
    QVariantList out;
    for (const AdminUserListItem &u : admin::filterUsers(m_users, m_filter, m_search))
        out << QVariantMap{{QStringLiteral("userNumber"), u.userNumber},
                           {QStringLiteral("username"), u.username},
                           {QStringLiteral("letter"), admin::avatarLetter(u.username)},
                           {QStringLiteral("line"), admin::userLine(u)},
                           {QStringLiteral("isApproved"), u.isApproved}};
    m_shown = out;
}

QCoro::Task<> AdminUsersModel::loadNow()
{
    ApiService *client = api();
    if (!client)
        co_return;
    QPointer<AdminUsersModel> self(this);
    const int generation = beginLoad();
    const auto outcome = co_await attempt(client->getAdminUsers(adminKey()));
    if (!self)
        co_return;
    const bool newest = endLoad(generation);
    if (outcome && newest) {
        m_users = *outcome.value;
        rebuild();
    }
    emit changed();
    if (!outcome)
        emit notice(failureNotice(QStringLiteral("Kullanıcılar yüklenemedi: "), outcome.failure), kError);
}

QCoro::Task<bool> AdminUsersModel::approveNow(QString userNumber)
{
    ApiService *client = api();
    if (!client)
        co_return false;
    QPointer<AdminUsersModel> self(this);
    const auto outcome = co_await attempt(client->approveUser(adminKey(), userNumber));
    if (!self)
        co_return false;
    if (!outcome) {
        emit notice(failureNotice(QStringLiteral("Hata: "), outcome.failure), kError);
        co_return false;
    }
    co_await loadNow();
    if (self)
        emit notice(QStringLiteral("Kullanıcı onaylandı!"), kSuccess);
    co_return true;
}

QCoro::Task<bool> AdminUsersModel::removeNow(QString userNumber)
{
    ApiService *client = api();
    if (!client)
        co_return false;
    QPointer<AdminUsersModel> self(this);
    const auto outcome = co_await attempt(client->deleteUser(adminKey(), userNumber));
    if (!self)
        co_return false;
    if (!outcome) {
        emit notice(failureNotice(QStringLiteral("Hata: "), outcome.failure), kError);
        co_return false;
    }
    co_await loadNow();
    if (self)
        emit notice(QStringLiteral("Kullanıcı silindi!"), kSuccess);
    co_return true;
}

// ---- AdminDevicesModel

AdminDevicesModel::AdminDevicesModel(QObject *parent) : AdminScreenModel(parent) {}

void AdminDevicesModel::setUserNumber(const QString &userNumber)
{
    if (m_userNumber == userNumber)
        return;
    m_userNumber = userNumber;
    m_devices.clear();
    emit changed();
}

QCoro::Task<> AdminDevicesModel::loadNow()
{
    ApiService *client = api();
    if (!client)
        co_return;
    QPointer<AdminDevicesModel> self(this);
    const int generation = beginLoad();
    const auto outcome = co_await attempt(client->getAdminUserDevices(adminKey(), m_userNumber));
    if (!self)
        co_return;
    const bool newest = endLoad(generation);
    if (outcome && newest) {
        QVariantList out;
        for (const QCborValue &v : *outcome.value) {
            const QCborMap entry = v.toMap();
            out << QVariantMap{{QStringLiteral("deviceId"), admin::deviceId(entry)},
                               {QStringLiteral("title"), admin::deviceTitle(entry)},
                               {QStringLiteral("subtitle"), admin::deviceSubtitle(entry)}};
        }
        m_devices = out;
    }
    emit changed();
    if (!outcome)
        emit failed(failureNotice(QStringLiteral("Hata: "), outcome.failure));
}

QCoro::Task<bool> AdminDevicesModel::removeNow(QString deviceId)
{
    ApiService *client = api();
    if (!client)
        co_return false;
    QPointer<AdminDevicesModel> self(this);
    const auto outcome = co_await attempt(client->deleteAdminUserDevice(adminKey(), m_userNumber, deviceId));
    if (!self || !outcome)
        co_return false;
    co_await loadNow();
    co_return true;
}

// ---- AdminStatsModel

AdminStatsModel::AdminStatsModel(QObject *parent) : AdminScreenModel(parent) {}

QVariantList AdminStatsModel::tiles() const
{
    if (!m_stats)
        return {};
    auto tile = [](const char *label, qint64 value, const char *glyph, const char *accent) {
        return QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("value"), QString::number(value)},
                           {QStringLiteral("glyph"), QString::fromLatin1(glyph)},
                           {QStringLiteral("accent"), QString::fromLatin1(accent)}};
    };
    return {tile("TOPLAM KULLANICI", m_stats->totalUsers, "people", "cyan"),
            tile("ONAY BEKLEYEN", m_stats->pendingUsers, "hourglass_empty", "orange"),
            tile("TOPLAM NOT", m_stats->totalNotes, "note", "purple"),
            tile("BUGÜN AKTİF", m_stats->todayActiveUsers, "trending_up", "green")};
}

QString AdminStatsModel::uptimeText() const
{
    return m_stats ? admin::uptimeText(m_stats->serverUptimeHours) : QString();
}

QCoro::Task<> AdminStatsModel::loadNow()
{
    ApiService *client = api();
    if (!client)
        co_return;
    QPointer<AdminStatsModel> self(this);
    const int generation = beginLoad();
    const auto outcome = co_await attempt(client->getAdminStats(adminKey()));
    if (!self)
        co_return;
    const bool newest = endLoad(generation);
    if (outcome && newest)
        m_stats = *outcome.value;
    emit changed();
    if (!outcome)
        emit notice(failureNotice(QStringLiteral("İstatistikler yüklenemedi: "), outcome.failure), kError);
}

// ---- AdminModerationModel

AdminModerationModel::AdminModerationModel(QObject *parent) : AdminScreenModel(parent) {}

QCoro::Task<> AdminModerationModel::loadNow()
{
    ApiService *client = api();
    if (!client)
        co_return;
    QPointer<AdminModerationModel> self(this);
    const int generation = beginLoad();
    const auto outcome = co_await attempt(client->getModerationItems(adminKey()));
    if (!self)
        co_return;
    const bool newest = endLoad(generation);
    if (outcome && newest) {
        QVariantList out;
        for (const ModerationItem &item : *outcome.value) {
            const admin::StatusLook look = admin::statusLook(item.status);
            out << QVariantMap{{QStringLiteral("noteId"), item.noteId},
                               {QStringLiteral("title"), item.title},
                               {QStringLiteral("contentPreview"), item.contentPreview},
                               {QStringLiteral("userNumber"), item.userNumber},
                               {QStringLiteral("username"), item.username},
                               {QStringLiteral("status"), item.status},
                               {QStringLiteral("accent"), look.accent},
                               {QStringLiteral("label"), look.label},
                               {QStringLiteral("labelColor"), look.labelColor}};
        }
        m_items = out;
    }
    emit changed();
    if (!outcome)
        emit notice(failureNotice(QStringLiteral("Moderasyon verileri yüklenemedi: "), outcome.failure), kError);
}

QCoro::Task<bool> AdminModerationModel::removeNow(QString noteId)
{
    ApiService *client = api();
    if (!client)
        co_return false;
    QPointer<AdminModerationModel> self(this);
    const auto outcome = co_await attempt(client->deleteAdminNote(adminKey(), noteId));
    if (!self)
        co_return false;
    if (!outcome) {
        emit notice(failureNotice(QStringLiteral("Hata: "), outcome.failure), kError);
        co_return false;
    }
    // The reload runs on its own; the notice does not wait for it.
    load();
    emit notice(QStringLiteral("İçerik sistemden temizlendi."), kSuccess);
    co_return true;
}

} // namespace tavrix
