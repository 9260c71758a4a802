/*
 * Fetches the account's devices from the API service, turns each entry into display texts, and
 * signs single devices out. loadNow keeps the server's answer in m_raw, and rebuild derives both
 * the variant list and the row model from it, so a change of language or of the current device
 * needs no new request. rebuild leaves the changed signal to its callers, which emit it once their
 * other fields are set. Overlapping loads are sorted out by a counter and a generation number.
 */
#include "ui/security/device_list.h"

#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "models/date_time.h"
#include "services/api_exception.h"
#include "services/api_service.h"

#include <QRegularExpression>

namespace tavrix {

void DeviceRows::reset(QList<Row> rows)
{
    // The rows are swapped between the two calls so that attached views discard their old indexes
    // and read the rows again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QVariant DeviceRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case DeviceIdRole: return row.deviceId;
    case TitleRole: return row.title;
    case IsCurrentRole: return row.isCurrent;
    case AccessTextRole: return row.accessText;
    case SeenTextRole: return row.seenText;
    default: return {};
    }
}

QHash<int, QByteArray> DeviceRows::roleNames() const
{
    return {{DeviceIdRole, "deviceId"}, {TitleRole, "title"}, {IsCurrentRole, "isCurrent"},
            {AccessTextRole, "accessText"}, {SeenTextRole, "seenText"}};
}

DeviceList::DeviceList(QObject *parent) : QObject(parent)
{
    // Dates and fallback names follow the language.
    connect(S::notifier(), &StringsNotifier::languageChanged, this, [this] {
        rebuild();
        emit changed();
    });
}

void DeviceList::setApi(ApiService *api)
{
    if (m_api == api)
        return;
    m_api = api;
    emit apiChanged();
}

ApiService *DeviceList::api() const { return m_api; }

void DeviceList::setCurrentDeviceId(const QString &id)
{
    if (m_currentDeviceId == id)
        return;
    m_currentDeviceId = id;
    rebuild();
    emit changed();
}

void DeviceList::load() { loadNow(); }
void DeviceList::remove(const QString &deviceId) { removeNow(deviceId); }

QCoro::Task<> DeviceList::loadNow()
{
    if (!m_api)
        co_return;
    QPointer<DeviceList> self(this);
    // Each load takes a new number and raises the count of running loads. With loads 1 and 2 under
    // way, loading stays true until both have ended, and only load 2 finds its number still in
    // m_generation.
    const int generation = ++m_generation;
    ++m_loading;
    emit changed();
    QString failure;
    std::optional<QCborArray> list;
    try {
        list = co_await m_api->getDevices();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    --m_loading;
    // An older load that ends after a newer one changes nothing.
    if (generation == m_generation) {
        m_loaded = true;
        m_error = failure;
        if (list) {
            m_raw = *list;
            rebuild();
        }
    }
    emit changed();
    if (!failure.isEmpty())
        emit loadFailed(failure);
}

QCoro::Task<bool> DeviceList::removeNow(QString deviceId)
{
    if (!m_api || deviceId.isEmpty())
        co_return false;
    QPointer<DeviceList> self(this);
    m_removing = true;
    emit changed();
    QString failure;
    try {
        co_await m_api->logout(deviceId);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return failure.isEmpty();
    // removing falls before the reload, but removeFinished waits for it, so that a listener finds
    // the reloaded list. A failed reload leaves the sign-out a success and is told through
    // loadFailed.
    m_removing = false;
    emit changed();
    if (failure.isEmpty())
        co_await loadNow();
    if (self)
        emit removeFinished(failure.isEmpty(), failure);
    co_return failure.isEmpty();
}

QString DeviceList::title(const QCborMap &entry)
{
    const QCborValue name = entry.value(QStringLiteral("deviceName"));
    if (name.isString() && !name.toString().isEmpty())
        return name.toString();
    return S::of().unknownTerminal();
}

QString DeviceList::accessText(const QCborMap &entry, const QString &languageCode)
{
    QCborValue when = entry.value(QStringLiteral("lastUsedAt"));
    // lastSeenAt stands in only when lastUsedAt is no text; a lastUsedAt text that cannot be
    // parsed gives an empty result.
    if (!when.isString())
        when = entry.value(QStringLiteral("lastSeenAt"));
    const auto parsed = when.isString() ? DateTime::parse(when.toString()) : std::nullopt;
    if (!parsed)
        return {};
    const LocaleFormat format(LocaleFormat::appLocale(languageCode));
    return S(languageCode).lastAccess(format.formatSkeletons(parsed->toLocal(), {QStringLiteral("yMd"), QStringLiteral("Hm")}));
}

QString DeviceList::seenText(const QCborValue &lastSeenAt, const DateTime &now)
{
    // Only the start of the text has to match, so seconds and a zone suffix are ignored. Day,
    // month and hour go through toInt, which drops leading zeros, while the minutes stay as text:
    // 09:07 gives 9:07.
    static const QRegularExpression stamp(QStringLiteral("^\\s*([+-]?\\d{4,6})-(\\d{1,2})-(\\d{1,2})[T ](\\d{1,2}):(\\d{2})"));
    if (lastSeenAt.isString()) {
        const auto m = stamp.match(lastSeenAt.toString());
        if (m.hasMatch())
            return QStringLiteral("%1.%2.%3 %4:%5")
                .arg(m.captured(3).toInt())
                .arg(m.captured(2).toInt())
                .arg(m.captured(1).toLongLong())
                .arg(m.captured(4).toInt())
                .arg(m.captured(5));
        // A text that is no date is shown as it is.
        if (!lastSeenAt.toString().trimmed().isEmpty())
            return lastSeenAt.toString();
    }
    const auto f = now.toLocal().fields();
    return QStringLiteral("%1.%2.%3 %4:%5").arg(f.day).arg(f.month).arg(f.year).arg(f.hour)
        .arg(f.minute, 2, 10, QLatin1Char('0'));
}

QString DeviceList::failureText(std::exception_ptr failure)
{
    // The qualified name is needed: a bare failureText would find this member instead of the
    // namespace's function.
    return tavrix::failureText(failure, S::of().error());
}

void DeviceList::rebuild()
{
    const QString language = S::currentLanguage();
    const DateTime now = DateTime::nowLocal();
    QVariantList out;
    QList<DeviceRows::Row> rows;
    // An entry that is not a map reads as an empty one and still gets a row, with the fallback
    // title.
    for (const QCborValue &v : std::as_const(m_raw)) {
        const QCborMap entry = v.toMap();
        const QString id = entry.value(QStringLiteral("deviceId")).toString();
        // Without the isEmpty test, an entry lacking an id would count as the current device while
        // currentDeviceId is empty.
        const DeviceRows::Row row{id, title(entry), !id.isEmpty() && id == m_currentDeviceId,
                                  accessText(entry, language), seenText(entry.value(QStringLiteral("lastSeenAt")), now)};
        out << QVariantMap{
            {QStringLiteral("deviceId"), row.deviceId},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("isCurrent"), row.isCurrent},
            {QStringLiteral("accessText"), row.accessText},
            {QStringLiteral("seenText"), row.seenText},
        };
        rows << row;
    }
    m_devices = out;
    m_rows.reset(std::move(rows));
}

} // namespace tavrix
