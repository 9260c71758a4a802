/*
 * Holds the built-in note categories and note colours, and converts a category to and from its
 * stored CBOR map. Reading passes the icon and colour texts through iconFromName and parseColor,
 * which replace unusable text with a fallback, while a value of the wrong type ends the read with
 * an exception. Writing keeps only the RGB part of the colour, and parseColor puts an opaque alpha
 * back. The tables are built on first use and then shared by reference, so callers may keep
 * references to their entries.
 */
#include "models/note_category.h"

#include "models/json_read.h"

namespace tavrix {

using namespace json;

const QList<NoteCategory> &NoteCategory::defaults()
{
    // Each icon here also appears in iconNames(); one that did not would be written by toJson as
    // "category".
    static const QList<NoteCategory> list = {
        {QStringLiteral("personal"), QStringLiteral("Kişisel"), QStringLiteral("person"), 0xFF6D28D9},
        {QStringLiteral("work"), QStringLiteral("İş"), QStringLiteral("work"), 0xFF2563EB},
        {QStringLiteral("ideas"), QStringLiteral("Fikirler"), QStringLiteral("lightbulb"), 0xFFF59E0B},
        {QStringLiteral("todo"), QStringLiteral("Yapılacaklar"), QStringLiteral("check_circle"), 0xFF10B981},
        {QStringLiteral("shopping"), QStringLiteral("Alışveriş"), QStringLiteral("shopping_cart"), 0xFFEC4899},
        {QStringLiteral("travel"), QStringLiteral("Seyahat"), QStringLiteral("flight"), 0xFF06B6D4},
        {QStringLiteral("health"), QStringLiteral("Sağlık"), QStringLiteral("favorite"), 0xFFEF4444},
        {QStringLiteral("study"), QStringLiteral("Ders"), QStringLiteral("school"), 0xFF8B5CF6},
        {QStringLiteral("voice"), QStringLiteral("Sesli Not"), QStringLiteral("mic"), 0xFFEF4444},
        {QStringLiteral("smart"), QStringLiteral("Yapay Zeka"), QStringLiteral("bolt"), 0xFF22D3EE},
        {QStringLiteral("history"), QStringLiteral("Arşiv"), QStringLiteral("history_edu"), 0xFF64748B},
    };
    return list;
}

const QStringList &NoteCategory::iconNames()
{
    // Entries must be lower case, because iconFromName lowers its input before looking for an
    // exact match.
    static const QStringList names = {
        QStringLiteral("person"), QStringLiteral("work"), QStringLiteral("lightbulb"),
        QStringLiteral("check_circle"), QStringLiteral("shopping_cart"), QStringLiteral("flight"),
        QStringLiteral("favorite"), QStringLiteral("school"), QStringLiteral("mic"),
        QStringLiteral("category"), QStringLiteral("star"), QStringLiteral("home"),
        QStringLiteral("event"), QStringLiteral("camera"), QStringLiteral("music_note"),
        QStringLiteral("bolt"), QStringLiteral("history_edu"),
    };
    return names;
}

QString NoteCategory::iconFromName(const QString &name)
{
    const QString lower = name.toLower();
    // "Work" gives "work", while "rocket" or an empty text gives "category".
    return iconNames().contains(lower) ? lower : QStringLiteral("category");
}

QRgb NoteCategory::parseColor(const QString &text)
{
    constexpr QRgb fallback = 0xFF22D3EE;
    bool ok = false;
    // The prefix test is case-sensitive: "0X..." takes the other path and ends at the fallback
    // because X is no hex digit.
    if (text.startsWith(QLatin1String("0x"))) {
        // The alpha is taken as written here: "0x80FF0000" is half transparent, and "0x22D3EE"
        // gets alpha 0.
        const qulonglong v = text.mid(2).toULongLong(&ok, 16);
        return ok ? QRgb(v & 0xFFFFFFFFu) : fallback;
    }
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    // "#22D3EE" becomes "FF22D3EE", which is opaque. Eight digits keep their own alpha:
    // "#8022D3EE" becomes "FF8022D3EE", and the mask below cuts it to 0x8022D3EE.
    hex.prepend(QLatin1String("FF"));
    // Only plain hexadecimal digits: no sign, no spaces, no second "0x".
    for (const QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return fallback;
    // Sixteen hex digits fill 64 bits, so with the FF in front the text may bring at most 14.
    if (hex.size() > 16)
        return fallback;
    const qulonglong v = hex.toULongLong(&ok, 16);
    return ok ? QRgb(v & 0xFFFFFFFFu) : fallback;
}

QString NoteCategory::colorToHex(QRgb color)
{
    // The padding keeps leading zeros: 0xFF0000FF is "ff" as a number and "#0000ff" here.
    return QLatin1Char('#') + QString::number(color & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0'));
}

NoteCategory NoteCategory::fromJson(const QCborMap &o)
{
    NoteCategory c;
    const auto id = lookup(o, QStringLiteral("id"));
    // The id is the one field without a default. typeError has to throw, since id is dereferenced
    // right after it.
    if (!id || !id->isString())
        typeError(QStringLiteral("id"), QStringLiteral("String"), id.value_or(QCborValue(nullptr)));
    c.id = id->toString();
    // A category without a name shows its id, so c.id must be set before this.
    c.name = optText(lookup(o, QStringLiteral("name")), QStringLiteral("name")).value_or(c.id);
    c.icon = iconFromName(optText(lookup(o, QStringLiteral("icon")), QStringLiteral("icon")).value_or(QStringLiteral("category")));
    c.color = parseColor(optText(lookup(o, QStringLiteral("color")), QStringLiteral("color")).value_or(QStringLiteral("#22D3EE")));
    return c;
}

QCborMap NoteCategory::toJson() const
{
    QCborMap o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    // icon is a public field that may hold any text, so it is checked again before it is stored.
    o.insert(QStringLiteral("icon"), iconFromName(icon));
    o.insert(QStringLiteral("color"), colorToHex(color));
    return o;
}

std::optional<NoteCategory> NoteCategory::findById(const std::optional<QString> &id)
{
    // Only the built-in list is searched, by exact id; no id and an unknown id both give none.
    if (!id)
        return std::nullopt;
    for (const NoteCategory &c : defaults())
        if (c.id == *id)
            return c;
    return std::nullopt;
}

namespace NoteColors {

const QList<NoteColorOption> &options()
{
    // The entry without a key must stay first, because getColorOption falls back to front().
    static const QList<NoteColorOption> list = {
        {QStringLiteral("Varsayılan"), std::nullopt, 0xFFFFFFFF, 0xFF12121A},
        {QStringLiteral("Kırmızı"), QStringLiteral("red"), 0xFFFFCDD2, 0xFF5C1A1A},
        {QStringLiteral("Turuncu"), QStringLiteral("orange"), 0xFFFFE0B2, 0xFF5C3A1A},
        {QStringLiteral("Sarı"), QStringLiteral("yellow"), 0xFFFFF9C4, 0xFF5C5A1A},
        {QStringLiteral("Yeşil"), QStringLiteral("green"), 0xFFC8E6C9, 0xFF1A5C1A},
        {QStringLiteral("Mavi"), QStringLiteral("blue"), 0xFFBBDEFB, 0xFF1A3A5C},
        {QStringLiteral("Mor"), QStringLiteral("purple"), 0xFFE1BEE7, 0xFF3A1A5C},
        {QStringLiteral("Pembe"), QStringLiteral("pink"), 0xFFF8BBD0, 0xFF5C1A3A},
        {QStringLiteral("Kahverengi"), QStringLiteral("brown"), 0xFFD7CCC8, 0xFF3A2A1A},
        {QStringLiteral("Gri"), QStringLiteral("grey"), 0xFFE0E0E0, 0xFF2A2A2A},
    };
    return list;
}

const NoteColorOption &getColorOption(const std::optional<QString> &key)
{
    // Two empty optionals compare equal, so a missing key matches the first entry here. An unknown
    // key such as "teal" matches nothing and gets that same entry below.
    for (const NoteColorOption &o : options())
        if (o.key == key)
            return o;
    return options().front();
}

QRgb getColor(const std::optional<QString> &key, bool isDark)
{
    // The key "red" gives 0xFF5C1A1A when dark and 0xFFFFCDD2 when light.
    const NoteColorOption &o = getColorOption(key);
    return isDark ? o.dark : o.light;
}

} // namespace NoteColors

} // namespace tavrix
