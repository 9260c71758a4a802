#pragma once

#include "models/date_time.h"

#include <QDate>
#include <QHash>
#include <QList>

namespace tavrix {

// Calendar days as day numbers (days since 1970-01-01), for many date-times at a time. The local day looks
// the machine's zone offset up once per quarter hour of time and keeps it, so a second pass over the same
// notes costs a hash lookup per date. The zone is read when the first offset is looked up.
class LocalDays
{
public:
    static constexpr qint64 kUsPerDay = 86'400'000'000LL;

    // The day of the instant in the machine's time zone.
    qint64 localDay(const DateTime &dt);
    // The day of the fields as stored: UTC fields for a UTC value, local ones for a local value.
    qint64 storedDay(const DateTime &dt) { return dt.isUtc() ? floorDay(dt.microsecondsSinceEpoch()) : localDay(dt); }

    static qint64 floorDay(qint64 us) { return us >= 0 ? us / kUsPerDay : -((-us - 1) / kUsPerDay) - 1; }
    static QDate toDate(qint64 day) { return QDate::fromJulianDay(day + kEpochJulianDay); }
    static qint64 fromDate(QDate date) { return date.toJulianDay() - kEpochJulianDay; }
    static qint64 fromFields(int year, int month, int day) { return fromDate(QDate(year, month, day)); }
    // The 42 days of a month's six-week grid, from the Monday on or before the 1st (weeks start on Monday
    // in every language); empty for an invalid month.
    static QList<QDate> mondayGrid(int year, int month)
    {
        const QDate first(year, month, 1);
        if (!first.isValid())
            return {};
        QList<QDate> days;
        days.reserve(42);
        const QDate start = first.addDays(1 - first.dayOfWeek());
        for (int i = 0; i < 42; ++i)
            days.append(start.addDays(i));
        return days;
    }

private:
    static constexpr qint64 kEpochJulianDay = 2440588;
    // The zone's offset from UTC at an instant (seconds since the epoch), as QDateTime's local time has it.
    int offsetAt(qint64 secs);

    QHash<qint64, int> m_offsetSeconds;  // quarter hour since the epoch -> zone offset
    bool m_zoneRead = false;
};

} // namespace tavrix
