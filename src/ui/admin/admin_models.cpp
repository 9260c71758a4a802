/*
 * Supplies the admin screens with users, devices, statistics and moderation items, fetched with
 * the session's service and key. Loads go through runLoad(), which numbers them, hands the newest
 * successful answer to the model's keep step and then emits changed(). That signal copies the kept
 * data into the rows, so data has to be stored before it is emitted. Changes go through
 * runChange(); after a success the model loads again instead of editing its list. A model can be
 * destroyed during an await, so code after one depends on a QPointer or on the returned result.
 */
#include "ui/admin/admin_models.h"

#include "services/api_service.h"
#include "services/attempt.h"
#include "l10n/app_strings.h"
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

// Without a session the service is null, and runLoad() and runChange() then end without a request.
ApiService *AdminScreenModel::api() const { return m_session ? m_session->api() : nullptr; }
QString AdminScreenModel::adminKey() const { return m_session ? m_session->adminKey() : QString(); }

// Loads may overlap, so they are counted and also numbered. If load 2 starts while load 1 runs,
// the count is 2 and the generation is 2; the answer to load 1 lowers the count to 1 but no longer
// matches the generation.
int AdminScreenModel::beginLoad()
{
    ++m_loading;
    emit changed();
    return ++m_generation;
}

// Call once for each beginLoad(), after failures too, or the count never returns to zero. A failed
// load also counts as loaded. The result tells whether this load is still the newest.
bool AdminScreenModel::endLoad(int generation)
{
    --m_loading;
    m_everLoaded = true;
    return generation == m_generation;
}

// Runs one request and passes its value to keep. The empty result, given without a service or when
// the model is gone, carries no failure, so the calling loadNow() skips its error signal and does
// not touch a destroyed model.
template<typename Request, typename Keep>
QCoro::Task<Attempt<void>> AdminScreenModel::runLoad(Request request, Keep keep)
{
    ApiService *client = api();
    if (!client)
        co_return {};
    // The pointer lives in the coroutine, not in the model, so it can still be asked after the
    // await whether the model exists.
    QPointer<AdminScreenModel> self(this);
    const int generation = beginLoad();
    auto outcome = co_await attempt(request(client, adminKey()));
    if (!self)
        co_return {};
    // endLoad() stands first in the condition so that it runs whatever the outcome. An outdated or
    // failed answer leaves the earlier data in place.
    if (endLoad(generation) && outcome)
        keep(*outcome.value);
    // Emitted after the count went down and the data was kept, so the rows are filled from the new
    // state.
    emit changed();
    co_return Attempt<void>{outcome.failure};
}

// Gives true only when the request succeeded and the model still exists, so a caller that returns
// on false does not touch a destroyed model. It neither loads again nor emits changed(). With
// tellFailure off, the caller learns of a failure only through the result.
template<typename Request>
QCoro::Task<bool> AdminScreenModel::runChange(Request request, bool tellFailure)
{
    ApiService *client = api();
    if (!client)
        co_return false;
    QPointer<AdminScreenModel> self(this);
    const auto outcome = co_await attempt(request(client, adminKey()));
    if (!self)
        co_return false;
    if (!outcome && tellFailure)
        emit notice(failureNotice(QStringLiteral("Hata: "), outcome.failure), kError);
    co_return bool(outcome);
}

// ---- AdminUsersModel

AdminUsersModel::AdminUsersModel(QObject *parent)
    : AdminScreenModel(parent), m_shownRows(new RowsModel({"userNumber", "username", "letter", "line", "isApproved"}, this))
{
    // Connected first: the rows are new before anything else hears of the change.
    connect(this, &AdminScreenModel::changed, this, [this] { m_shownRows->setRows(isLoading() ? QVariantList() : m_shown); });
}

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

// Works on the full list from the last load, so a new filter or search needs no request. It only
// replaces m_shown; the visible rows follow with the next changed(), which callers must see to.
void AdminUsersModel::rebuild()
{
    QVariantList out;
    for (const AdminUserListItem &u : admin::filterUsers(m_users, m_filter, m_search, S::of().languageCode()))
        out << QVariantMap{{QStringLiteral("userNumber"), u.userNumber},
                           {QStringLiteral("username"), u.username},
                           {QStringLiteral("letter"), admin::avatarLetter(u.username)},
                           {QStringLiteral("line"), admin::userLine(u)},
                           {QStringLiteral("isApproved"), u.isApproved}};
    m_shown = out;
}

QCoro::Task<> AdminUsersModel::loadNow()
{
    const Attempt<void> loaded = co_await runLoad(
        [](ApiService *client, const QString &key) { return client->getAdminUsers(key); },
        [this](const QList<AdminUserListItem> &users) {
            m_users = users;
            // No changed() is needed here, as runLoad() emits it right after this step.
            rebuild();
        });
    if (!loaded)
        emit notice(failureNotice(QStringLiteral("Kullanıcılar yüklenemedi: "), loaded.failure), kError);
}

QCoro::Task<bool> AdminUsersModel::approveNow(QString userNumber)
{
    QPointer<AdminUsersModel> self(this);
    // The lambda refers to userNumber, which is taken by value and so lives in this coroutine
    // until the awaited change ends.
    if (!co_await runChange([&](ApiService *client, const QString &key) { return client->approveUser(key, userNumber); }))
        co_return false;
    // Waiting for the reload puts the success notice after the refreshed list. If the reload
    // fails, its error notice comes first, and the result is still true because the approval
    // itself went through.
    co_await loadNow();
    // The model may have been destroyed during the second await, which loadNow() does not report,
    // so it is checked again before the signal.
    if (self)
        emit notice(QStringLiteral("Kullanıcı onaylandı!"), kSuccess);
    co_return true;
}

QCoro::Task<bool> AdminUsersModel::removeNow(QString userNumber)
{
    QPointer<AdminUsersModel> self(this);
    if (!co_await runChange([&](ApiService *client, const QString &key) { return client->deleteUser(key, userNumber); }))
        co_return false;
    // As with an approval, the reload comes first and its failure does not alter the result.
    co_await loadNow();
    if (self)
        emit notice(QStringLiteral("Kullanıcı silindi!"), kSuccess);
    co_return true;
}

// ---- AdminDevicesModel

AdminDevicesModel::AdminDevicesModel(QObject *parent)
    : AdminScreenModel(parent), m_deviceRows(new RowsModel({"deviceId", "title", "subtitle"}, this))
{
    // The rows are empty during a load while m_devices keeps its content, so the earlier devices
    // come back if the load fails.
    connect(this, &AdminScreenModel::changed, this, [this] { m_deviceRows->setRows(isLoading() ? QVariantList() : m_devices); });
}

void AdminDevicesModel::setUserNumber(const QString &userNumber)
{
    if (m_userNumber == userNumber)
        return;
    m_userNumber = userNumber;
    // The devices belong to the previous user, so they are dropped at once; changed() then empties
    // the rows. The new user's devices come only with the next load.
    m_devices.clear();
    emit changed();
}

QCoro::Task<> AdminDevicesModel::loadNow()
{
    const Attempt<void> loaded = co_await runLoad(
        [this](ApiService *client, const QString &key) { return client->getAdminUserDevices(key, m_userNumber); },
        [this](const QCborArray &entries) {
            QVariantList out;
            for (const QCborValue &v : entries) {
                // toMap() gives an empty map for an entry of another type, so such an entry still
                // produces a row.
                const QCborMap entry = v.toMap();
                out << QVariantMap{{QStringLiteral("deviceId"), admin::deviceId(entry)},
                                   {QStringLiteral("title"), admin::deviceTitle(entry)},
                                   {QStringLiteral("subtitle"), admin::deviceSubtitle(entry)}};
            }
            m_devices = out;
        });
    // Load failures of this model go out through failed(), without the kind that notice() carries.
    if (!loaded)
        emit failed(failureNotice(QStringLiteral("Hata: "), loaded.failure));
}

QCoro::Task<bool> AdminDevicesModel::removeNow(QString deviceId)
{
    // The false argument turns off the notice, so a failed removal shows only in the result.
    if (!co_await runChange(
            [&](ApiService *client, const QString &key) { return client->deleteAdminUserDevice(key, m_userNumber, deviceId); },
            false))
        co_return false;
    co_await loadNow();
    co_return true;
}

// ---- AdminStatsModel

AdminStatsModel::AdminStatsModel(QObject *parent)
    : AdminScreenModel(parent), m_tileRows(new RowsModel({"label", "value", "glyph", "accent"}, this))
{
    // Unlike the lists, the tiles are not emptied during a load: the last figures stay until new
    // ones arrive.
    connect(this, &AdminScreenModel::changed, this, [this] { m_tileRows->setRows(tiles()); });
}

QVariantList AdminStatsModel::tiles() const
{
    // No tiles before the first successful load, rather than tiles showing zero.
    if (!m_stats)
        return {};
    // The labels contain Turkish letters and must be read as UTF-8; as Latin-1 the "Ü" of "BUGÜN"
    // would become two wrong characters. Glyph and accent names are plain ASCII.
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
    // Empty until statistics have been loaded, like the tiles.
    return m_stats ? admin::uptimeText(m_stats->serverUptimeHours) : QString();
}

QCoro::Task<> AdminStatsModel::loadNow()
{
    const Attempt<void> loaded = co_await runLoad(
        [](ApiService *client, const QString &key) { return client->getAdminStats(key); },
        [this](const AdminStats &stats) { m_stats = stats; });
    if (!loaded)
        emit notice(failureNotice(QStringLiteral("İstatistikler yüklenemedi: "), loaded.failure), kError);
}

// ---- AdminModerationModel

AdminModerationModel::AdminModerationModel(QObject *parent)
    : AdminScreenModel(parent),
      m_itemRows(new RowsModel({"noteId", "title", "contentPreview", "userNumber", "username", "status", "accent",
                                "label", "labelColor"},
                               this))
{
    connect(this, &AdminScreenModel::changed, this, [this] { m_itemRows->setRows(isLoading() ? QVariantList() : m_items); });
}

QCoro::Task<> AdminModerationModel::loadNow()
{
    const Attempt<void> loaded = co_await runLoad(
        [](ApiService *client, const QString &key) { return client->getModerationItems(key); },
        [this](const QList<ModerationItem> &items) {
            QVariantList out;
            for (const ModerationItem &item : items) {
                // The look is worked out once per item and stored beside the raw status, so the
                // rows carry both.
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
        });
    if (!loaded)
        emit notice(failureNotice(QStringLiteral("Moderasyon verileri yüklenemedi: "), loaded.failure), kError);
}

QCoro::Task<bool> AdminModerationModel::removeNow(QString noteId)
{
    // True means the model still exists, and nothing is awaited after this, so no QPointer is
    // needed here.
    if (!co_await runChange([&](ApiService *client, const QString &key) { return client->deleteAdminNote(key, noteId); }))
        co_return false;
    // The reload runs on its own; the notice does not wait for it.
    load();
    emit notice(QStringLiteral("İçerik sistemden temizlendi."), kSuccess);
    co_return true;
}

} // namespace tavrix
