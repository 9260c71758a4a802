#include "models/local_days.h"

#include <QDateTime>

#include <time.h>

namespace tavrix {

qint64 LocalDays::localDay(const DateTime &dt)
{
    // Zone transitions fall on quarter hours, so one offset holds for a whole quarter hour.
    constexpr qint64 quarterSeconds = 15 * 60;
    constexpr qint64 quarterUs = quarterSeconds * 1'000'000;
    const qint64 us = dt.microsecondsSinceEpoch();
    const qint64 quarter = us >= 0 ? us / quarterUs : -((-us - 1) / quarterUs) - 1;
    auto it = m_offsetSeconds.constFind(quarter);
    if (it == m_offsetSeconds.constEnd())
        it = m_offsetSeconds.insert(quarter, offsetAt(quarter * quarterSeconds));
    return floorDay(us + qint64(*it) * 1'000'000);
}

int LocalDays::offsetAt(qint64 secs)
{
#if defined(Q_OS_UNIX)
    // QDateTime's local time is the C library's localtime_r, after a tzset() on every call that looks at the
    // zone file again (tens of microseconds each); here the zone is read once. Before 1970 Qt versions
    // differ in what they do, so QDateTime answers there.
    if (secs >= 0) {
        if (!m_zoneRead) {
            tzset();
            m_zoneRead = true;
        }
        const time_t t = time_t(secs);
        tm local{};
        if (localtime_r(&t, &local))
            return int(local.tm_gmtoff);
    }
#endif
    return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).offsetFromUtc();
}

} // namespace tavrix
