/*
 * Implements a point in time as microseconds since 1970 plus a flag that says whether it is shown
 * in UTC or in the machine's local time. Text and calendar fields are first validated, then turned
 * into microseconds, by own arithmetic for UTC and by Qt for local time, and last checked against
 * the allowed range. Reading the fields back takes the same two routes. Divisions round down
 * rather than towards zero, so that times before 1970 split correctly.
 */
#include "models/date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace tavrix {

namespace {

constexpr qint64 kUsPerSecond = 1000000;
constexpr qint64 kUsPerDay = 86400 * kUsPerSecond;

// Plain division rounds towards zero, which is wrong before 1970: -1 / 1000 gives 0, while this
// gives -1 and leaves a remainder of 999.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date with astronomical years.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Counts years from March, so January and February belong to the year before and the leap day
    // falls at the very end. 1970-01-01 becomes day 306 of year 1969.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years always have 146097 days. For 1970-01-01, era 4 gives 584388 and the day within it
    // is 135080; their sum is 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. Day 0 becomes 719468, that is era 4 and day 135080, which leads to
// year 369 of the era, day 306 and month index 10: 1970-01-01.
void civilFromDays(qint64 z, qint64 &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

int daysInMonth(qint64 y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return leap ? 29 : 28;
    }
    // Needs a month from 1 to 12; validFields makes sure of that before it calls this.
    return days[m - 1];
}

// QDate has no year 0: astronomical year 0 is its year -1.
int toQtYear(qint64 y) { return int(y <= 0 ? y - 1 : y); }
// Undoes toQtYear: -1 becomes 0 and -5 becomes -4.
qint64 fromQtYear(int y) { return y < 0 ? y + 1 : y; }

// Expects a value that is not negative, since the zeros would go before the minus sign. Longer
// numbers are not cut.
QString pad(qint64 v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

} // namespace

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    // A date with a fixed offset counts as UTC: the instant is kept, the offset is not. Other
    // named zones are shown in local time.
    const bool utc = dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC
                     || (dt.timeSpec() == Qt::TimeZone && dt.timeZone() == QTimeZone::utc());
    return DateTime(dt.toMSecsSinceEpoch() * 1000, utc);
}

namespace {
qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

DateTime DateTime::nowUtc() { return DateTime(nowMicros(), true); }
DateTime DateTime::nowLocal() { return DateTime(nowMicros(), false); }

// Rounds down, so one microsecond before 1970 belongs to millisecond -1.
qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(m_us, 1000); }

QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

namespace {

constexpr qint64 kMaxDays = DateTime::kMaxMicroseconds / kUsPerDay;

bool validFields(qint64 year, int month, int day, int hour, int minute, int second, int microsecond)
{
    // The month is tested before the day because daysInMonth uses it as an array index. Hour 24
    // and second 60 are refused.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour >= 0 && hour <= 23
           && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && microsecond >= 0 && microsecond <= 999999;
}

qint64 microsOfDay(int hour, int minute, int second, int microsecond)
{
    return ((qint64(hour) * 60 + minute) * 60 + second) * kUsPerSecond + microsecond;
}

// Microseconds since the epoch of UTC fields. None when the day lies more than a day outside the range, so
// that neither this product nor a zone offset applied afterwards can overflow.
std::optional<qint64> utcMicros(qint64 year, int month, int day, qint64 dayUs)
{
    const qint64 days = daysFromCivil(year, month, day);
    // The extra day on both sides is needed because an offset applied later can bring such a value
    // back into range; inRange makes the exact decision.
    if (days < -kMaxDays - 1 || days > kMaxDays + 1)
        return std::nullopt;
    return days * kUsPerDay + dayUs;
}

// The same for the machine's local time.
std::optional<qint64> localMicros(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    // Far beyond the range the zone is not asked at all.
    if (!utcMicros(year, month, day, 0))
        return std::nullopt;
    // QTime holds only milliseconds: of 123456 microseconds it takes 123, and the remaining 456
    // are added to the result below.
    const QDateTime local(QDate(toQtYear(year), month, day), QTime(hour, minute, second, microsecond / 1000),
                          Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    const qint64 ms = local.toMSecsSinceEpoch();
    // A rough limit that keeps the multiplication below from overflowing; callers still apply
    // inRange.
    if (ms < -DateTime::kMaxMicroseconds / 1000 - 1000 || ms > DateTime::kMaxMicroseconds / 1000 + 1000)
        return std::nullopt;
    return ms * 1000 + microsecond % 1000;
}

bool inRange(qint64 us) { return us >= -DateTime::kMaxMicroseconds && us <= DateTime::kMaxMicroseconds; }

} // namespace

std::optional<DateTime> DateTime::fromFields(int year, int month, int day, int hour, int minute, int second,
                                             int microsecond, bool utc)
{
    if (!validFields(year, month, day, hour, minute, second, microsecond))
        return std::nullopt;
    const std::optional<qint64> us = utc ? utcMicros(year, month, day, microsOfDay(hour, minute, second, microsecond))
                                         : localMicros(year, month, day, hour, minute, second, microsecond);
    if (!us || !inRange(*us))
        return std::nullopt;
    return DateTime(*us, utc);
}

std::optional<DateTime> DateTime::parse(QStringView text)
{
    // The zone belongs to the time part, so "2026-12-14Z" does not match. Separators are optional:
    // "20261214" is read as year 2026, because a longer year would leave too few digits for month
    // and day.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that did not take part counts as 0, so a date without a time means midnight.
    auto num = [&](int i) { return m.capturedView(i).isEmpty() ? 0 : m.capturedView(i).toInt(); };
    const int year = m.capturedView(1).toInt();
    const int month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
    int micro = 0;
    if (m.capturedLength(7) > 0) {
        // Fills or cuts the fraction to six digits without rounding: "5" gives 500000 and
        // "1234567" gives 123456.
        QString frac = m.captured(7).left(6);
        while (frac.size() < 6)
            frac.append(QLatin1Char('0'));
        micro = frac.toInt();
    }
    if (!validFields(year, month, day, hour, minute, second, micro))
        return std::nullopt;
    // Text without a zone is read as local time. Any zone, "Z" or an offset, makes the result UTC.
    const bool zoned = m.capturedLength(8) > 0;
    std::optional<qint64> us = zoned ? utcMicros(year, month, day, microsOfDay(hour, minute, second, micro))
                                     : localMicros(year, month, day, hour, minute, second, micro);
    if (!us)
        return std::nullopt;
    if (zoned && m.capturedLength(9) > 0) {
        // The written time is ahead of UTC by a positive offset, so the offset is subtracted:
        // 10:00+02:00 gives 08:00 UTC.
        const int offsetMin = num(10) * 60 + num(11);
        const int sign = m.capturedView(9) == QLatin1String("-") ? -1 : 1;
        *us -= sign * qint64(offsetMin) * 60 * kUsPerSecond;
    }
    // A six-digit year can lie beyond the range: no date then, as for any other text that is not one.
    if (!inRange(*us))
        return std::nullopt;
    return DateTime(*us, zoned);
}

DateTime::Fields DateTime::fields() const
{
    Fields f{};
    // The part below a millisecond, 0 to 999. It comes from the stored value because the QDateTime
    // used for local time no longer has it.
    f.microsecond = int(m_us - floorDiv(m_us, 1000) * 1000);
    if (m_utc) {
        // With rounding down, the rest always lies within the day: -1 gives day -1 and 86399999999
        // microseconds, which is 1969-12-31 23:59:59.999999.
        const qint64 days = floorDiv(m_us, kUsPerDay);
        const qint64 rest = m_us - days * kUsPerDay;
        civilFromDays(days, f.year, f.month, f.day);
        f.hour = int(rest / (3600 * kUsPerSecond));
        f.minute = int(rest / (60 * kUsPerSecond) % 60);
        f.second = int(rest / kUsPerSecond % 60);
        f.millisecond = int(rest / 1000 % 1000);
    } else {
        const QDateTime local = toQDateTime();
        const QDate d = local.date();
        const QTime t = local.time();
        f.year = fromQtYear(d.year());
        f.month = d.month();
        f.day = d.day();
        f.hour = t.hour();
        f.minute = t.minute();
        f.second = t.second();
        f.millisecond = t.msec();
    }
    return f;
}

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    QString year;
    // Years outside 0 to 9999 get a sign and six digits, such as "+012026" or "-000005", a form
    // that parse also reads.
    if (f.year >= 0 && f.year <= 9999)
        year = pad(f.year, 4);
    else
        year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(f.year < 0 ? -f.year : f.year, 6);
    QString s = year + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) + QLatin1Char('T')
                + pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') + pad(f.second, 2)
                + QLatin1Char('.') + pad(f.millisecond, 3);
    // The second group of three digits appears only when needed: ".123" or ".123456".
    if (f.microsecond != 0)
        s += pad(f.microsecond, 3);
    // Local times carry no suffix, so parse takes them as local again, in whatever zone the
    // reading machine uses.
    if (m_utc)
        s += QLatin1Char('Z');
    return s;
}

} // namespace tavrix
