/*
 * Formats one fixed moment, and a few numbers and words, in the app's languages and compares the
 * result with the exact text a user would see. Most tests are tables: a data method supplies rows
 * of locale, input and expected text, and its partner builds a LocaleFormat from the row and makes
 * one call. The remaining tests hold rules that cut across languages, such as Gregorian years, the
 * fallback to en_US and the change from UTC to local time. The time zone is set once, before the
 * first test formats anything, and the local-time expectations depend on it.
 */
#include "l10n/locale_format.h"

#include <QTest>

using tavrix::DateTime;
using tavrix::LocaleFormat;

namespace {

// Monday 14 December 2026, 09:05:07 UTC.
DateTime sample()
{
    // The trailing true marks the value as UTC, so it is shown as 09:05 whatever the zone set
    // below. The result is dereferenced unchecked because these fields form a valid date.
    return *DateTime::fromFields(2026, 12, 14, 9, 5, 7, 0, true);
}

} // namespace

class TestLocaleFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local values are shown in the machine's zone; fix it before ICU reads it.
        qputenv("TZ", "Asia/Tokyo");
    }

    // A skeleton names the fields wanted and leaves order and punctuation to the locale: yMd gives
    // 12/14/2026 in English and 14.12.2026 in German. A plus sign in a row separates skeletons
    // that are formatted one by one and joined with a space.
    void skeletons_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("skeletons");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en yMd") << "en_US" << "yMd" << "12/14/2026";
        QTest::newRow("en yMd+Hm") << "en_US" << "yMd+Hm" << "12/14/2026 09:05";
        QTest::newRow("en MMMd") << "en" << "MMMd" << "Dec 14";
        QTest::newRow("en EEEE") << "en" << "EEEE" << "Monday";
        QTest::newRow("en yMMMM") << "en" << "yMMMM" << "December 2026";
        QTest::newRow("en MMMMEEEEd") << "en" << "MMMMEEEEd" << "Monday, December 14";
        QTest::newRow("de yMd") << "de" << "yMd" << "14.12.2026";
        QTest::newRow("de yMd+Hm") << "de_DE" << "yMd+Hm" << "14.12.2026 09:05";
        QTest::newRow("de MMMMd") << "de" << "MMMMd" << "14. Dezember";
        QTest::newRow("de EEEE") << "de" << "EEEE" << "Montag";
        QTest::newRow("ja yMd") << "ja" << "yMd" << "2026/12/14";
        QTest::newRow("ja MMMd") << "ja_JP" << "MMMd" << "12月14日";
        QTest::newRow("ja EEEE") << "ja" << "EEEE" << "月曜日";
        QTest::newRow("ja yMMMM") << "ja" << "yMMMM" << "2026年12月";
        QTest::newRow("tr tr_TR yMMMM") << "tr_TR" << "yMMMM" << "Aralık 2026";
        QTest::newRow("ar EEEE") << "ar" << "EEEE" << "الاثنين";
        QTest::newRow("ar MMMMd") << "ar" << "MMMMd" << "١٤ ديسمبر";
        QTest::newRow("ar Hm") << "ar_SA" << "Hm" << "٠٩:٠٥";
    }
    void skeletons()
    {
        QFETCH(QString, locale);
        QFETCH(QString, skeletons);
        QFETCH(QString, expected);
        // Splitting a row without a plus sign gives a list of one, so single and combined
        // skeletons take the same path.
        QCOMPARE(LocaleFormat(locale).formatSkeletons(sample(), skeletons.split(u'+')), expected);
    }

    void arabicDatesUseArabicDigitsAndRightToLeft()
    {
        const LocaleFormat ar(u"ar"_qs);
        QVERIFY(ar.isRightToLeft());
        QVERIFY(!LocaleFormat(u"de"_qs).isRightToLeft());
        const QString date = ar.formatSkeleton(sample(), u"yMd"_qs);
        // Looks for the year and the day separately, so the test does not depend on their order or
        // on invisible direction marks between them.
        QVERIFY2(date.contains(u"٢٠٢٦") && date.contains(u"١٤"), qPrintable(date));
        // A Western 2 would show up in both the year 2026 and the month 12 if the digits were not
        // converted.
        QVERIFY2(!date.contains(u'2'), qPrintable(date));
    }

    // With a pattern the order and punctuation stay as written and just the month names change
    // with the locale, which is how Japanese comes to read "14 12月".
    void fixedPatterns_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file stamp") << "en_US" << "yyyyMMdd_HHmmss" << "20261214_090507";
        QTest::newRow("en card") << "en" << "d MMM yyyy" << "14 Dec 2026";
        QTest::newRow("de card") << "de" << "d MMM yyyy" << "14 Dez. 2026";
        QTest::newRow("ja tile") << "ja" << "d MMM" << "14 12月";
        QTest::newRow("time") << "de" << "HH:mm" << "09:05";
        // Text in single quotes is copied as it stands; unquoted, the h after HH would be read as
        // another hour field.
        QTest::newRow("quoted text") << "en" << "'at' HH'h'" << "at 09h";
    }
    void fixedPatterns()
    {
        QFETCH(QString, locale);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(LocaleFormat(locale).formatPattern(sample(), pattern), expected);
    }

    // Day and short month: the fixed pattern where the month is a name, the locale's skeleton where it is
    // a number ("3 1月" would read as 31 January).
    void dayMonth_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("withYear");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("expected");
        // English keeps the day first here, "14 Dec", although its own skeleton for the same
        // fields gives "Dec 14".
        QTest::newRow("en chip") << "en_US" << false << true << "14 Dec 09:05";
        QTest::newRow("de card") << "de_DE" << true << false << "14 Dez. 2026";
        QTest::newRow("ja chip") << "ja_JP" << false << true << "12月14日 9:05";  // Japanese "Hm": no leading zero
        QTest::newRow("ja tile") << "ja_JP" << false << false << "12月14日";
        QTest::newRow("ja card") << "ja_JP" << true << false << "2026年12月14日";
        QTest::newRow("zh chip") << "zh_CN" << false << true << "12月14日 09:05";
    }
    void dayMonth()
    {
        QFETCH(QString, locale);
        QFETCH(bool, withYear);
        QFETCH(bool, withTime);
        QFETCH(QString, expected);
        QCOMPARE(LocaleFormat(locale).formatDayMonth(sample(), withYear, withTime), expected);
    }

    void gregorianInEveryRegion()
    {
        // Saudi Arabia's regional default is the Umm al-Qura calendar; the app shows Gregorian dates.
        const LocaleFormat arSa(LocaleFormat::appLocale(u"ar"_qs));
        QCOMPARE(arSa.localeName(), u"ar_SA"_qs);
        QCOMPARE(arSa.formatSkeleton(sample(), u"yMMMM"_qs), u"ديسمبر ٢٠٢٦"_qs);
        QCOMPARE(arSa.formatPattern(sample(), u"yyyyMMdd"_qs), u"٢٠٢٦١٢١٤"_qs);
        // Thailand's regional default is the Buddhist calendar, in which 2026 would be shown as
        // 2569.
        QCOMPARE(LocaleFormat(u"th_TH"_qs).formatPattern(sample(), u"yyyy"_qs), u"2026"_qs);
    }

    // Maps a language code to the full locale used for formatting. The match is exact: an unlisted
    // code, capitals ("TR") and an empty code all give en_US.
    void appLocales()
    {
        const QList<std::pair<QString, QString>> expected = {
            {u"tr"_qs, u"tr_TR"_qs}, {u"en"_qs, u"en_US"_qs}, {u"de"_qs, u"de_DE"_qs}, {u"fr"_qs, u"fr_FR"_qs},
            {u"es"_qs, u"es_ES"_qs}, {u"ar"_qs, u"ar_SA"_qs}, {u"ja"_qs, u"ja_JP"_qs}, {u"zh"_qs, u"zh_CN"_qs},
            {u"pt"_qs, u"en_US"_qs}, {u"TR"_qs, u"en_US"_qs}, {QString(), u"en_US"_qs},
        };
        for (const auto &[code, locale] : expected)
            QCOMPARE(LocaleFormat::appLocale(code), locale);
    }

    void localValuesUseTheMachineZone()
    {
        const DateTime utc = sample();
        // Tokyo is nine hours ahead of UTC all year, so 09:05 becomes 18:05.
        QCOMPARE(LocaleFormat(u"en"_qs).formatSkeleton(utc.toLocal(), u"Hm"_qs), u"18:05"_qs);
        QCOMPARE(LocaleFormat(u"en"_qs).formatSkeleton(utc, u"Hm"_qs), u"09:05"_qs);
        // Before 1970 and across a day boundary in the local zone.
        const DateTime old = *DateTime::fromFields(1969, 12, 31, 23, 30, 0, 0, true);
        // This moment is 30 minutes before the epoch, a negative time value. Adding nine hours
        // moves it to 08:30 the next day, which also changes the month and the year.
        QCOMPARE(LocaleFormat(u"en"_qs).formatPattern(old, u"yyyy-MM-dd HH:mm"_qs), u"1969-12-31 23:30"_qs);
        QCOMPARE(LocaleFormat(u"en"_qs).formatPattern(old.toLocal(), u"yyyy-MM-dd HH:mm"_qs),
                 u"1970-01-01 08:30"_qs);
    }

    void badLocalesFallBackToEnglish_data()
    {
        QTest::addColumn<QString>("locale");
        // Holds empty, unknown, malformed and non-ASCII codes. Two of them begin with a supported
        // language, yet "de DE" falls back to English and not to German, so a code is taken whole
        // or not at all.
        for (const char *code : {"", "xx", "zz_ZZ", "en/../de", "de DE", "\xc3\xa4\xc3\xb6"})
            QTest::newRow(code) << QString::fromUtf8(code);
    }
    void badLocalesFallBackToEnglish()
    {
        QFETCH(QString, locale);
        const LocaleFormat f(locale);
        QCOMPARE(f.localeName(), u"en_US"_qs);
        QCOMPARE(f.formatSkeleton(sample(), u"yMMMM"_qs), u"December 2026"_qs);
    }

    void localeSpellings()
    {
        // A hyphen is accepted and normalised, so localeName() reports the underscore form.
        QCOMPARE(LocaleFormat(u"tr-TR"_qs).localeName(), u"tr_TR"_qs);
        QCOMPARE(LocaleFormat(u"zh_CN"_qs).formatSkeleton(sample(), u"MMMd"_qs), u"12月14日"_qs);
        QCOMPARE(LocaleFormat(u"es_ES"_qs).formatSkeleton(sample(), u"EEEE"_qs), u"lunes"_qs);
        QCOMPARE(LocaleFormat(u"fr_FR"_qs).formatSkeleton(sample(), u"MMMMd"_qs), u"14 décembre"_qs);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("integer");   // 1234567
        QTest::addColumn<QString>("compact");   // 1234
        QTest::addColumn<QString>("decimal");   // 1234.5
        QTest::addColumn<QString>("percent");   // 0.25
        QTest::newRow("en") << "en_US" << "1,234,567" << "1.2K" << "1,234.5" << "25%";
        // German and Japanese have no short form for thousands here, so the compact 1234 stays in
        // full and without a grouping mark, while English shortens it to 1.2K.
        QTest::newRow("de") << "de" << "1.234.567" << "1234" << "1.234,5" << "25\u00A0%";
        QTest::newRow("ja") << "ja" << "1,234,567" << "1234" << "1,234.5" << "25%";
        QTest::newRow("ar") << "ar" << "١٬٢٣٤٬٥٦٧" << "١٫٢\u00A0ألف" << "١٬٢٣٤٫٥" << "٢٥٪؜";
    }
    void numbers()
    {
        QFETCH(QString, locale);
        const LocaleFormat f(locale);
        // QTEST fetches the expected value from the column of that name, so the columns need no
        // QFETCH of their own.
        QTEST(f.formatInteger(1234567), "integer");
        QTEST(f.formatCompact(1234), "compact");
        QTEST(f.formatDecimal(1234.5), "decimal");
        QTEST(f.formatPercent(0.25), "percent");
    }

    void capitalsFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::newRow("Turkish dotted i") << QStringLiteral("tr_TR") << QStringLiteral("Kişisel iş")
                                          << QStringLiteral("KİŞİSEL İŞ");
        QTest::newRow("English plain I") << QStringLiteral("en_US") << QStringLiteral("Kişisel") << QStringLiteral("KIŞISEL");
        QTest::newRow("German sharp s") << QStringLiteral("de_DE") << QStringLiteral("Straße") << QStringLiteral("STRASSE");
        QTest::newRow("Arabic unchanged") << QStringLiteral("ar_SA") << QStringLiteral("شخصي") << QStringLiteral("شخصي");
    }
    void capitalsFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QCOMPARE(LocaleFormat(locale).toUpper(text), upper);
    }

    void compactForms()
    {
        const LocaleFormat en(u"en"_qs);
        QCOMPARE(en.formatCompact(999), u"999"_qs);
        // Short forms keep about two significant digits: 15300 loses its 300, while 2500000 keeps
        // the half as 2.5M. Numbers below a thousand stay as they are.
        QCOMPARE(en.formatCompact(15300), u"15K"_qs);
        QCOMPARE(en.formatCompact(2500000), u"2.5M"_qs);
        // Japanese counts in units of 10,000, so 123456 is 12 of them.
        QCOMPARE(LocaleFormat(u"ja"_qs).formatCompact(123456), u"12万"_qs);
        QCOMPARE(LocaleFormat(u"de"_qs).formatCompact(2500000), u"2,5\u00A0Mio."_qs);
        QCOMPARE(en.formatDecimal(1.005, 0), u"1"_qs);
    }
};

QTEST_GUILESS_MAIN(TestLocaleFormat)
#include "test_locale_format.moc"
