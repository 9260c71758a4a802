#include "ui/dashboard/local_days.h"

#include <QDateTime>

namespace tavrix {

qint64 LocalDays::localDay(const DateTime &dt)
{
    // Zone transitions fall on quarter hours, so one offset holds for a whole quarter hour.
    constexpr qint64 quarterUs = 15LL * 60 * 1'000'000;
    const qint64 us = dt.microsecondsSinceEpoch();
    const qint64 quarter = us >= 0 ? us / quarterUs : -((-us - 1) / quarterUs) - 1;
    auto it = m_offsetSeconds.constFind(quarter);
    if (it == m_offsetSeconds.constEnd()) {
        const int offset = QDateTime::fromMSecsSinceEpoch(quarter * (quarterUs / 1000), Qt::LocalTime).offsetFromUtc();
        it = m_offsetSeconds.insert(quarter, offset);
    }
    return floorDay(us + qint64(*it) * 1'000'000);
}

} // namespace tavrix
