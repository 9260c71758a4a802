/*
 * Serves the interface texts in eight languages from one table, app_strings.def, which is included
 * twice under different macro definitions: once to generate an accessor per row, once to build the
 * list that lookups by key search. Both routes pick the text's column with languageIndex, and
 * texts with parameters then go through fill, after counted has chosen a singular row where one
 * applies. The current language is shared by the whole process, but an S keeps the code it was
 * built with, so a language change shows only in objects made afterwards.
 */
#include "l10n/app_strings.h"

#include <QHash>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>
#include <type_traits>

namespace tavrix {

namespace {

QString &currentCode()
{
    static QString code = QStringLiteral("en");
    return code;
}

// Integers are plain ASCII digits without grouping in every language.
QString argText(qint64 v) { return QString::number(v); }
QString argText(const QString &v) { return v; }

// Whether the language's plural rules (CLDR, through ICU) call this count "one". Main thread only.
bool isPluralOne(int languageIndex, qint64 count)
{
    // One rule set per language, built at its first count and kept for the run.
    static std::array<std::unique_ptr<icu::PluralRules>, S::languageCount> rules;
    auto &r = rules[size_t(languageIndex)];
    if (!r) {
        UErrorCode status = U_ZERO_ERROR;
        r.reset(icu::PluralRules::forLocale(icu::Locale(S::languageCodes()[size_t(languageIndex)]), status));
        if (U_FAILURE(status))
            r.reset();
        // Without ICU rules only 1 is singular; the slot stays empty, so the next call tries to
        // load them again.
        if (!r)
            return count == 1;
    }
    // The category depends on the language, not just the number: French puts 0 in "one" as well as
    // 1, German only 1, and Japanese has no "one" at all.
    return r->select(double(count)) == icu::UnicodeString(u"one");
}

// A counted text's singular row (key + "One") when the count is "one" in the language and the row exists.
QString counted(const char *key, int languageIndex, qint64 count, QString text)
{
    if (!isPluralOne(languageIndex, count))
        return text;
    const S::Entry *one = S::find(QString::fromLatin1(key) + QStringLiteral("One"));
    return one ? QString::fromUtf8(one->texts[size_t(languageIndex)]) : text;
}
// Chosen by overload when the single parameter is a string: there is no count, so the text stays
// as it is.
QString counted(const char *, int, const QString &, QString text) { return text; }

} // namespace

const std::array<const char *, S::languageCount> &S::languageCodes()
{
    // This order must match the text columns of the table and the numbers languageIndex returns,
    // since all three share one index.
    static const std::array<const char *, languageCount> codes = {"ar", "de", "en", "es", "fr", "ja", "tr", "zh"};
    return codes;
}

S::S(QString languageCode) : m_code(std::move(languageCode)) {}

S S::of() { return S(currentCode()); }

void S::setLanguage(const QString &code)
{
    if (currentCode() == code)
        return;
    // Stored before the signal, so slots that call of() already get the new language.
    currentCode() = code;
    emit notifier()->languageChanged(code);
}

QString S::currentLanguage() { return currentCode(); }

StringsNotifier *S::notifier()
{
    static StringsNotifier *n = new StringsNotifier;  // lives for the whole run
    return n;
}

int S::languageIndex(QStringView code)
{
    // Order of comparison as in _t; the index is the position in the ar..zh row.
    if (code == u"tr") return 6;
    if (code == u"de") return 1;
    if (code == u"fr") return 4;
    if (code == u"es") return 3;
    if (code == u"ar") return 0;
    if (code == u"ja") return 5;
    if (code == u"zh") return 7;
    // Codes are compared whole, so anything else, "de-AT" included, gets the English column.
    return 2;
}

QString S::_t(const char *ar, const char *de, const char *en, const char *es, const char *fr, const char *ja,
              const char *tr, const char *zh) const
{
    const std::array<const char *, languageCount> texts = {ar, de, en, es, fr, ja, tr, zh};
    return QString::fromUtf8(texts[size_t(languageIndex(m_code))]);
}

// Replaces each {name} in one pass over the pattern. Inserted values are not scanned again, so a
// value that itself contains "{name}" appears literally, and a brace that matches no name is
// copied as it stands.
QString S::fill(const QString &pattern, const QStringList &names, const QStringList &values)
{
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == u'{') {
            bool matched = false;
            for (qsizetype n = 0; n < names.size() && n < values.size(); ++n) {
                const QString &name = names.at(n);
                // The closing brace must follow directly, so {names} is not taken for {name}. In
                // "Hi {name}!" the brace is at 3, the closing one at 3 + 1 + 4 = 8, and i moves on
                // by 4 + 2 to the "!" at 9.
                if (QStringView(pattern).mid(i + 1, name.size()) == name
                    && i + 1 + name.size() < pattern.size() && pattern.at(i + 1 + name.size()) == u'}') {
                    out += values.at(n);
                    i += name.size() + 2;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Accessors, generated from the table.
#define TAVRIX_TEXT(key, ar, de, en, es, fr, ja, tr, zh) \
    QString S::key() const { return _t(ar, de, en, es, fr, ja, tr, zh); }
// The method is called cppName, while the table below keeps key for lookups.
#define TAVRIX_TEXT_KW(key, cppName, ar, de, en, es, fr, ja, tr, zh) \
    QString S::cppName() const { return _t(ar, de, en, es, fr, ja, tr, zh); }
// The stringized parameter name is what fill looks for, so it must equal the placeholder in every
// language's text. Only this one-parameter form goes through counted.
#define TAVRIX_FORMAT1(key, T1, p1, ar, de, en, es, fr, ja, tr, zh) \
    QString S::key(T1 p1) const \
    { \
        return fill(counted(#key, languageIndex(m_code), p1, _t(ar, de, en, es, fr, ja, tr, zh)), \
                    {QStringLiteral(#p1)}, {argText(p1)}); \
    }
#define TAVRIX_FORMAT2(key, T1, p1, T2, p2, ar, de, en, es, fr, ja, tr, zh) \
    QString S::key(T1 p1, T2 p2) const \
    { \
        return fill(_t(ar, de, en, es, fr, ja, tr, zh), {QStringLiteral(#p1), QStringLiteral(#p2)}, \
                    {argText(p1), argText(p2)}); \
    }
#include "l10n/app_strings.def"
#undef TAVRIX_TEXT
#undef TAVRIX_TEXT_KW
#undef TAVRIX_FORMAT1
#undef TAVRIX_FORMAT2

const QList<S::Entry> &S::table()
{
#define TAVRIX_TEXT(key, ar, de, en, es, fr, ja, tr, zh) {#key, {ar, de, en, es, fr, ja, tr, zh}, {}, {}},
#define TAVRIX_TEXT_KW(key, cppName, ar, de, en, es, fr, ja, tr, zh) \
    {#key, {ar, de, en, es, fr, ja, tr, zh}, {}, {}},
#define TAVRIX_FORMAT1(key, T1, p1, ar, de, en, es, fr, ja, tr, zh) \
    {#key, {ar, de, en, es, fr, ja, tr, zh}, {QStringLiteral(#p1)}, {std::is_integral_v<T1>}},
#define TAVRIX_FORMAT2(key, T1, p1, T2, p2, ar, de, en, es, fr, ja, tr, zh) \
    {#key, {ar, de, en, es, fr, ja, tr, zh}, {QStringLiteral(#p1), QStringLiteral(#p2)}, \
     {std::is_integral_v<T1>, std::is_integral_v<T2>}},
    static const QList<Entry> entries = {
#include "l10n/app_strings.def"
    };
#undef TAVRIX_TEXT
#undef TAVRIX_TEXT_KW
#undef TAVRIX_FORMAT1
#undef TAVRIX_FORMAT2
    return entries;
}

const S::Entry *S::find(QStringView key)
{
    // The pointers stay valid because the table is a static list that is never changed after it is
    // built.
    static const QHash<QString, const Entry *> index = [] {
        QHash<QString, const Entry *> h;
        for (const Entry &e : table())
            h.insert(QString::fromLatin1(e.key), &e);
        return h;
    }();
    return index.value(key.toString(), nullptr);
}

QString S::text(QStringView key) const
{
    const Entry *e = find(key);
    // A text with parameters yields an empty string here rather than showing raw placeholders;
    // format handles those and refuses plain ones in turn.
    if (!e || !e->params.isEmpty())
        return {};
    return QString::fromUtf8(e->texts[size_t(languageIndex(m_code))]);
}

QString S::format(QStringView key, const QVariantList &args) const
{
    const Entry *e = find(key);
    if (!e || e->params.isEmpty() || args.size() != e->params.size())
        return {};
    QStringList values;
    // Integer parameters go through toLongLong, so an argument that cannot be converted is shown
    // as 0.
    for (qsizetype i = 0; i < args.size(); ++i)
        values << (e->intParams.at(i) ? argText(args.at(i).toLongLong()) : args.at(i).toString());
    const int lang = languageIndex(m_code);
    QString text = QString::fromUtf8(e->texts[size_t(lang)]);
    // The same condition under which the generated accessors look for a singular row, so both
    // routes give the same text.
    if (e->params.size() == 1 && e->intParams.at(0))
        text = counted(e->key, lang, args.at(0).toLongLong(), std::move(text));
    return fill(text, e->params, values);
}

} // namespace tavrix
