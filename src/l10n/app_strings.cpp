#include "l10n/app_strings.h"

#include <QHash>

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

} // namespace

const std::array<const char *, S::languageCount> &S::languageCodes()
{
    static const std::array<const char *, languageCount> codes = {"ar", "de", "en", "es", "fr", "ja", "tr", "zh"};
    return codes;
}

S::S(QString languageCode) : m_code(std::move(languageCode)) {}

S S::of() { return S(currentCode()); }

void S::setLanguage(const QString &code)
{
    if (currentCode() == code)
        return;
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
    return 2;
}

QString S::_t(const char *ar, const char *de, const char *en, const char *es, const char *fr, const char *ja,
              const char *tr, const char *zh) const
{
    const std::array<const char *, languageCount> texts = {ar, de, en, es, fr, ja, tr, zh};
    return QString::fromUtf8(texts[size_t(languageIndex(m_code))]);
}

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
#define TAVRIX_TEXT_KW(key, cppName, ar, de, en, es, fr, ja, tr, zh) \
    QString S::cppName() const { return _t(ar, de, en, es, fr, ja, tr, zh); }
#define TAVRIX_FORMAT1(key, T1, p1, ar, de, en, es, fr, ja, tr, zh) \
    QString S::key(T1 p1) const \
    { \
        return fill(_t(ar, de, en, es, fr, ja, tr, zh), {QStringLiteral(#p1)}, {argText(p1)}); \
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
    for (qsizetype i = 0; i < args.size(); ++i)
        values << (e->intParams.at(i) ? argText(args.at(i).toLongLong()) : args.at(i).toString());
    return fill(QString::fromUtf8(e->texts[size_t(languageIndex(m_code))]), e->params, values);
}

} // namespace tavrix
