/*
 * Works out what note views show from raw values: search highlights, shortened text, relative
 * dates, column counts and colours. Highlighting lower-cases query and text, searches the lowered
 * copies and maps each hit back to the original, because lower-casing can change a text's length.
 * The functions share no state, and the current time is passed in by the caller.
 */
#include "ui/notes/note_text.h"

#include "l10n/locale_format.h"
#include "models/note_category.h"

#include <QHash>

#include <algorithm>

namespace tavrix::NoteText {

namespace {

// The lower-cased copy of text and, for each of its code units, where the source character of that unit
// starts and ends in text.
struct Folded
{
    QString text;
    QList<qsizetype> from;
    QList<qsizetype> to;
};

// Lower-cases character by character (so positions can be mapped back) as QString::toLower does: ASCII
// directly, every other character through toLower once per distinct character.
Folded fold(const QString &text)
{
    Folded f;
    f.text.reserve(text.size());
    f.from.reserve(text.size());
    f.to.reserve(text.size());
    QHash<char32_t, QString> lowered;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            f.text.append(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c));
            f.from.append(i);
            f.to.append(i + 1);
            ++i;
            continue;
        }
        // A surrogate pair is lowered as one character; an unpaired half, also at the very end of
        // the text, goes through alone with a length of 1.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype n = pair ? 2 : 1;
        const char32_t key = pair ? QChar::surrogateToUcs4(c, text.at(i + 1).unicode()) : char32_t(c);
        auto it = lowered.constFind(key);
        if (it == lowered.constEnd())
            it = lowered.insert(key, text.mid(i, n).toLower());
        f.text += *it;
        // One source character can lower to several units, each pointing back to the whole of it:
        // "İ" at 0 becomes "i" plus a combining dot, both with from 0 and to 1.
        for (qsizetype k = 0; k < it->size(); ++k) {
            f.from.append(i);
            f.to.append(i + n);
        }
        i += n;
    }
    return f;
}

} // namespace

QList<TextSpan> highlightSpans(const QString &text, const QString &query)
{
    QList<TextSpan> spans;
    const QString needle = fold(query.trimmed()).text;
    // A blank query must stop here: an empty needle matches without advancing, so the loop below
    // would never end.
    if (needle.isEmpty() || text.isEmpty())
        return spans;
    const Folded hay = fold(text);
    qsizetype from = 0;
    while (from < hay.text.size()) {
        const qsizetype at = hay.text.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype endUnit = at + needle.size() - 1;
        const qsizetype start = hay.from.at(at);
        const qsizetype end = hay.to.at(endUnit);
        // Two matches inside one source character (both halves of an expansion) become one span.
        if (!spans.isEmpty() && spans.last().start + spans.last().length > start)
            spans.last().length = end - spans.last().start;
        else
            spans.append({start, end - start});
        // Searching resumes after the whole match, so "aa" in "aaa" gives the single span {0, 2}.
        from = endUnit + 1;
    }
    return spans;
}

QString preview(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype keep = std::max<qsizetype>(0, maxLength);
    // The cut must not split a surrogate pair: with a limit of 5 and a pair at units 4 and 5, only
    // 4 units stay before the ellipsis.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString preview(const NoteContent &text, qsizetype maxLength)
{
    if (text.utf16Length() <= maxLength)
        return text.toString();
    const qsizetype keep = std::max<qsizetype>(0, maxLength);
    // With a limit of 10, a piece of 10 units would come back whole and without its ellipsis; 11
    // makes the other overload cut it.
    return preview(text.leading(keep + 1), maxLength);  // one more unit: the cut is preview's
}

QStringList tags(const QString &content, int max)
{
    return NoteContent::tagsOf(content, max);
}

int readingMinutes(const QString &content)
{
    return NoteContent::readingMinutesOf(content);
}

QString relativeDate(const DateTime &createdAt, const DateTime &now, const S &s, DateStyle style)
{
    constexpr qint64 second = 1'000'000;
    constexpr qint64 minute = 60 * second, hour = 60 * minute, day = 24 * hour;
    const qint64 d = now.microsecondsSinceEpoch() - createdAt.microsecondsSinceEpoch();
    // A creation time ahead of now gives a negative difference and also lands here.
    if (d < minute)
        return s.justNow();
    if (d < hour)
        return s.minutesAgo(d / minute);
    const LocaleFormat format(LocaleFormat::appLocale(s.languageCode()));
    // Times of day as the user's clock shows them.
    const DateTime shown = createdAt.toLocal();
    // Age decides, not the calendar day: a note from 23:00 yesterday read at 08:00 still shows
    // 23:00.
    if (d < day)
        return format.formatPattern(shown, QStringLiteral("HH:mm"));
    // Whole days, rounded down: 47 hours counts as 1.
    if (d < 7 * day)
        return s.daysAgo(d / day);
    return format.formatDayMonth(shown, style == DateStyle::Card, false);
}

int gridColumns(double windowWidth)
{
    // The bounds are exclusive: a width of exactly 1400 gives 3 columns, and 600 gives 1.
    if (windowWidth > 1400)
        return 4;
    if (windowWidth > 1000)
        return 3;
    if (windowWidth > 600)
        return 2;
    return 1;
}

QColor accentColor(const std::optional<QString> &categoryId, const QColor &primary)
{
    if (const auto category = NoteCategory::findById(categoryId))
        return QColor::fromRgba(category->color);
    return primary;
}

QColor background(const std::optional<QString> &colorKey, bool dark, const QColor &surfaceContainerHighest)
{
    QColor c = QColor::fromRgba(NoteColors::getColor(colorKey, dark));
    // Zero alpha means no colour of its own, so the surface is used. This has to be tested before
    // the alpha is overwritten below, or such an entry would turn visible.
    if (c.alpha() == 0) {
        c = surfaceContainerHighest;
        c.setAlphaF(dark ? 0.36f : 0.82f);
        return c;
    }
    c.setAlphaF(dark ? 0.42f : 0.30f);
    return c;
}

} // namespace tavrix::NoteText
