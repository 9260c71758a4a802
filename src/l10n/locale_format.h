#pragma once

#include "models/date_time.h"

#include <QString>
#include <QStringList>

namespace tavrix {

// Dates and numbers for one locale, over ICU's CLDR data. The locale is a code such as "en", "de_DE",
// "tr-TR" or "ar"; an unknown or malformed code formats as en_US. A UTC DateTime is shown in UTC, a local
// one in the machine's time zone. Dates are always in the Gregorian calendar. Digits follow the locale
// (Arabic-Indic in Arabic): stamps meant for file names are formatted with en_US.
class LocaleFormat
{
public:
    explicit LocaleFormat(const QString &locale);

    // The application's locale for a language code: tr_TR, en_US, de_DE, fr_FR, es_ES, ar_SA, ja_JP, zh_CN;
    // en_US for any other code.
    static QString appLocale(const QString &languageCode);

    // The ICU name in use ("de_DE", "ar", "en_US").
    QString localeName() const { return m_name; }
    // True for right-to-left languages (Arabic).
    bool isRightToLeft() const;

    // The locale's best pattern for a CLDR skeleton ("yMd" gives "M/d/y" in English, "d.M.y" in German).
    QString patternForSkeleton(const QString &skeleton) const;
    // A date-time with a CLDR skeleton: "yMd", "Hm", "MMMd", "EEEE", "yMMMM", "MMMMd", "MMMMEEEEd", ...
    QString formatSkeleton(const DateTime &dt, const QString &skeleton) const;
    // Several skeletons, each resolved on its own and joined with a blank: {"yMd", "Hm"} gives
    // "12/14/2026 09:05" in English.
    QString formatSkeletons(const DateTime &dt, const QStringList &skeletons) const;
    // A fixed pattern in CLDR syntax ("yyyyMMdd_HHmmss", "d MMM yyyy", "HH:mm"); names and digits come from
    // the locale. Text in single quotes is literal.
    QString formatPattern(const DateTime &dt, const QString &pattern) const;

    // A day and the month's short name ("3 Jan", "3 Jan 2027", "3 Jan 10:05"). In Japanese and Chinese,
    // whose short month names are numbers ("1月", so that "3 1月" would read as 31), the locale's own
    // skeletons of the same fields ("1月3日", "2027年1月3日", "1月3日 10:05").
    QString formatDayMonth(const DateTime &dt, bool withYear, bool withTime) const;

    // Whole numbers with the locale's digits and grouping (1,234 / 1.234 / ١٬٢٣٤).
    QString formatInteger(qint64 value) const;
    // At most maxFractionDigits decimals, trailing zeros dropped.
    QString formatDecimal(double value, int maxFractionDigits = 2) const;
    // The CLDR short compact form: 1234 gives "1.2K" in English, "1234" in German.
    QString formatCompact(double value) const;
    // A fraction as a percentage, whole percent: 0.25 gives "25%" in English, "25 %" in German.
    QString formatPercent(double fraction) const;

    // Text in capitals with the locale's rules (Turkish "i" becomes the dotted capital "İ", German "ß"
    // becomes "SS").
    QString toUpper(const QString &text) const;

private:
    QString m_name;
};

} // namespace tavrix
