#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace tavrix {

// A point in time with microsecond precision and a UTC-or-local flag. A local value is shown and written
// in the machine's time zone; the two kinds are never converted into each other implicitly.
class DateTime
{
public:
    // The instants a DateTime holds: 100,000,000 days either side of 1970-01-01T00:00:00Z, that is
    // -271821-04-20T00:00:00Z to +275760-09-13T00:00:00Z (the range of JavaScript's and Dart's dates).
    // Their microseconds fit in 64 bits with room to spare for zone offsets.
    static constexpr qint64 kMaxMicroseconds = 8'640'000'000'000'000'000;

    DateTime() = default;

    static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool utc) { return DateTime(us, utc); }
    static DateTime fromQDateTime(const QDateTime &dt);
    static DateTime nowUtc();
    static DateTime nowLocal();
    // Calendar fields (year is astronomical: 0 is 1 BC). None when invalid or outside the range.
    static std::optional<DateTime> fromFields(int year, int month, int day, int hour, int minute, int second,
                                              int microsecond, bool utc);

    // The ISO 8601 subset of the note's JSON: sign and 4 to 6 digit year, optional separators, optional
    // time with fraction (first six digits count), optional zone. None when the text does not match or the
    // instant lies outside the range.
    static std::optional<DateTime> parse(QStringView text);

    // "yyyy-MM-ddTHH:mm:ss.mmm[uuu][Z]"; years outside 0..9999 as a sign and six digits.
    QString toIso8601() const;

    qint64 microsecondsSinceEpoch() const { return m_us; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const { return DateTime(m_us, true); }
    DateTime toLocal() const { return DateTime(m_us, false); }
    QDateTime toQDateTime() const;
    DateTime addMicroseconds(qint64 us) const { return DateTime(m_us + us, m_utc); }

    // Equal when the instant and the kind are equal.
    bool operator==(const DateTime &other) const = default;
    // Ordered by instant only.
    std::strong_ordering compareInstant(const DateTime &other) const { return m_us <=> other.m_us; }
    bool isBefore(const DateTime &other) const { return m_us < other.m_us; }
    bool isAfter(const DateTime &other) const { return m_us > other.m_us; }

    struct Fields { qint64 year; int month, day, hour, minute, second, millisecond, microsecond; };
    Fields fields() const;

private:
    DateTime(qint64 us, bool utc) : m_us(us), m_utc(utc) {}
    qint64 m_us = 0;
    bool m_utc = true;
};

} // namespace tavrix
