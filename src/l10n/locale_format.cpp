/*
 * Turns dates and numbers into text for one locale through ICU. The constructor settles on a
 * locale name that ICU has data for, and the formatting methods work from that name. Dates go from
 * a skeleton to a pattern and from the pattern to text, using generators and formatters kept in
 * one process-wide cache behind a single mutex; helpers ending in "Locked" rely on their caller
 * holding it. Numbers take a separate path that builds a formatter per call and needs no lock. ICU
 * failures surface as empty strings, and the date methods then retry with en_US.
 */
#include "l10n/locale_format.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uscript.h>

#include <memory>

Q_LOGGING_CATEGORY(lcLocaleFormat, "tavrix.l10n.format")

namespace tavrix {

namespace {

// Both string types hold UTF-16, so the code units are copied as they are, without transcoding.
icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

// The length is passed because ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

const char *fallbackLocale() { return "en_US"; }

// Always the Gregorian calendar: some regions default to another one (ar_SA to the Umm al-Qura calendar),
// which would show and stamp dates in another year.
icu::Locale icuLocale(const QString &name)
{
    icu::Locale loc = icu::Locale::createCanonical(name.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    loc.setKeywordValue("calendar", "gregorian", status);
    return loc;
}

// Locale resolution: "tr-TR" and "tr_TR" alike; empty, malformed or data-less codes give en_US.
QString resolveName(const QString &code)
{
    QString name = code.trimmed();
    name.replace(u'-', u'_');
    if (name.isEmpty())
        return QString::fromLatin1(fallbackLocale());
    // Only ASCII letters, digits and underscores get through: "de_DE.UTF-8" becomes "de_DE.UTF_8"
    // above, and its dot sends it to en_US.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            return QString::fromLatin1(fallbackLocale());
    const icu::Locale loc = icu::Locale::createCanonical(name.toUtf8().constData());
    if (loc.isBogus() || !*loc.getLanguage())
        return QString::fromLatin1(fallbackLocale());
    // A language ICU has no data for would silently use the root locale.
    int32_t count = 0;
    // Only the language has to match, so a region ICU does not list keeps its place in the name
    // instead of turning the whole code into en_US.
    const icu::Locale *available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i)
        if (qstrcmp(available[i].getLanguage(), loc.getLanguage()) == 0)
            return QString::fromLatin1(loc.getName());
    return QString::fromLatin1(fallbackLocale());
}

// Pattern generators and formatters are costly to build; screens format many dates, so both are kept.
struct Caches
{
    // Guards the two maps and also the use of the objects in them: a cached date formatter has its
    // time zone changed on every call, so it must not be shared between threads unlocked.
    QMutex mutex;
    QHash<QString, std::shared_ptr<icu::DateTimePatternGenerator>> generators;
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formats;  // key: locale + '\n' + pattern
};

Caches &caches()
{
    static Caches c;
    return c;
}

// Call with the cache mutex held. The cache owns the result, and since entries are never removed
// the pointer stays valid. A failure is not stored, so the next call tries again.
icu::DateTimePatternGenerator *generatorLocked(const QString &locale)
{
    auto &c = caches();
    auto it = c.generators.find(locale);
    if (it != c.generators.end())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !gen) {
        qCWarning(lcLocaleFormat) << "no pattern generator for" << locale << u_errorName(status);
        return nullptr;
    }
    c.generators.insert(locale, gen);
    return gen.get();
}

icu::SimpleDateFormat *formatLocked(const QString &locale, const QString &pattern)
{
    auto &c = caches();
    // A resolved locale name holds no line break, so two different locale and pattern pairs cannot
    // produce the same key.
    const QString key = locale + u'\n' + pattern;
    auto it = c.formats.find(key);
    if (it != c.formats.end())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    auto fmt = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status)) {
        qCWarning(lcLocaleFormat) << "bad date pattern" << pattern << "for" << locale << u_errorName(status);
        return nullptr;
    }
    c.formats.insert(key, fmt);
    return fmt.get();
}

// Call with the cache mutex held. Gives an empty string when the pattern cannot be used.
QString formatLocked(const QString &locale, const QString &pattern, const DateTime &dt)
{
    icu::SimpleDateFormat *fmt = formatLocked(locale, pattern);
    if (!fmt)
        return {};
    // getGMT() returns a zone that ICU owns, hence the clone; createDefault() hands over a new
    // one. Either way the unique_ptr may delete it.
    std::unique_ptr<icu::TimeZone> zone(dt.isUtc() ? icu::TimeZone::getGMT()->clone()
                                                   : icu::TimeZone::createDefault());
    // Set on every call, because the same cached formatter serves UTC and local values and would
    // otherwise keep the zone of the previous one.
    fmt->setTimeZone(*zone);
    icu::UnicodeString out;
    fmt->format(UDate(dt.millisecondsSinceEpoch()), out);
    return fromIcu(out);
}

QString bestPatternLocked(const QString &locale, const QString &skeleton)
{
    icu::DateTimePatternGenerator *gen = generatorLocked(locale);
    if (!gen)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = gen->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(pattern);
}

// `configure` receives the locale's plain formatter and returns it with its settings applied. One
// status runs through both ICU calls, so a failure in either gives a null string.
template<typename F>
QString formatNumber(const QString &locale, F configure, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = configure(icu::number::NumberFormatter::withLocale(icuLocale(locale)));
    const icu::UnicodeString out = formatter.formatDouble(value, status).toString(status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

// Kept apart from the double version so that large values stay exact: 9007199254740993 would
// become 9007199254740992 as a double.
template<typename F>
QString formatInt(const QString &locale, F configure, qint64 value)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = configure(icu::number::NumberFormatter::withLocale(icuLocale(locale)));
    const icu::UnicodeString out = formatter.formatInt(value, status).toString(status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

} // namespace

LocaleFormat::LocaleFormat(const QString &locale) : m_name(resolveName(locale)) {}

QString LocaleFormat::appLocale(const QString &languageCode)
{
    static const QHash<QString, QString> locales = {
        {u"tr"_qs, u"tr_TR"_qs}, {u"en"_qs, u"en_US"_qs}, {u"de"_qs, u"de_DE"_qs}, {u"fr"_qs, u"fr_FR"_qs},
        {u"es"_qs, u"es_ES"_qs}, {u"ar"_qs, u"ar_SA"_qs}, {u"ja"_qs, u"ja_JP"_qs}, {u"zh"_qs, u"zh_CN"_qs},
    };
    // The match is exact and case-sensitive, so "DE" or "de_DE" also gives en_US here.
    return locales.value(languageCode, u"en_US"_qs);
}

bool LocaleFormat::isRightToLeft() const { return icuLocale(m_name).isRightToLeft(); }

QString LocaleFormat::toUpper(const QString &text) const
{
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    u.toUpper(icuLocale(m_name));
    // The length is read after the conversion because capitals can take more room: "ß" grows from
    // one unit to two.
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

QString LocaleFormat::patternForSkeleton(const QString &skeleton) const
{
    QMutexLocker lock(&caches().mutex);
    QString pattern = bestPatternLocked(m_name, skeleton);
    if (pattern.isEmpty())
        pattern = bestPatternLocked(QString::fromLatin1(fallbackLocale()), skeleton);
    return pattern;
}

QString LocaleFormat::formatSkeleton(const DateTime &dt, const QString &skeleton) const
{
    return formatSkeletons(dt, {skeleton});
}

QString LocaleFormat::formatSkeletons(const DateTime &dt, const QStringList &skeletons) const
{
    QStringList parts;
    for (const QString &skeleton : skeletons) {
        // Fetched before the lock below is taken: patternForSkeleton locks the same non-recursive
        // mutex, so calling it with the lock held would deadlock.
        const QString pattern = patternForSkeleton(skeleton);
        QString text;
        if (!pattern.isEmpty()) {
            QMutexLocker lock(&caches().mutex);
            text = formatLocked(m_name, pattern, dt);
            // The retry keeps the pattern found for this locale; only the names and digits come
            // from en_US.
            if (text.isEmpty())
                text = formatLocked(QString::fromLatin1(fallbackLocale()), pattern, dt);
        }
        parts << text;
    }
    return parts.join(u' ');
}

QString LocaleFormat::formatDayMonth(const DateTime &dt, bool withYear, bool withTime) const
{
    if (m_name.startsWith(u"ja") || m_name.startsWith(u"zh")) {
        QStringList skeletons{withYear ? QStringLiteral("yMMMd") : QStringLiteral("MMMd")};
        if (withTime)
            skeletons << QStringLiteral("Hm");
        return formatSkeletons(dt, skeletons);
    }
    // The day comes first in every remaining locale, English included: "3 Jan 2027", where a
    // skeleton would give "Jan 3, 2027".
    QString pattern = withYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM");
    if (withTime)
        pattern += QStringLiteral(" HH:mm");
    return formatPattern(dt, pattern);
}

QString LocaleFormat::formatPattern(const DateTime &dt, const QString &pattern) const
{
    QMutexLocker lock(&caches().mutex);
    const QString text = formatLocked(m_name, pattern, dt);
    return text.isEmpty() ? formatLocked(QString::fromLatin1(fallbackLocale()), pattern, dt) : text;
}

QString LocaleFormat::formatInteger(qint64 value) const
{
    return formatInt(m_name, [](auto f) { return f; }, value);
}

QString LocaleFormat::formatDecimal(double value, int maxFractionDigits) const
{
    // Keeps the count within 0 to 15: -1 is taken as 0 and 20 as 15. With 2 digits, 3.14159 gives
    // "3.14" and 2.5 stays "2.5" in English.
    const int digits = qBound(0, maxFractionDigits, 15);
    return formatNumber(
        m_name, [digits](auto f) { return f.precision(icu::number::Precision::maxFraction(digits)); }, value);
}

QString LocaleFormat::formatCompact(double value) const
{
    return formatNumber(
        m_name, [](auto f) { return f.notation(icu::number::Notation::compactShort()); }, value);
}

QString LocaleFormat::formatPercent(double fraction) const
{
    return formatNumber(
        m_name,
        [](auto f) {
            // The percent unit only adds the sign, so the scale multiplies by 10^2 first: 0.256
            // becomes 25.6, which the integer precision rounds to "26%" in English.
            return f.unit(icu::NoUnit::percent())
                .scale(icu::number::Scale::powerOfTen(2))
                .precision(icu::number::Precision::integer());
        },
        fraction);
}

} // namespace tavrix
