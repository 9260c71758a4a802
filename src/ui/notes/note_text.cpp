#include "ui/notes/note_text.h"

#include "l10n/locale_format.h"
#include "models/note_category.h"

#include <QRegularExpression>

#include <cmath>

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

Folded fold(const QString &text)
{
    Folded f;
    f.text.reserve(text.size());
    f.from.reserve(text.size());
    f.to.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString lower = text.mid(i, n).toLower();
        f.text += lower;
        for (qsizetype k = 0; k < lower.size(); ++k) {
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
        from = endUnit + 1;
    }
    return spans;
}

QStringList tags(const QString &content, int max)
{
    static const QRegularExpression re(QStringLiteral("#([A-Za-z0-9_]+)"));
    QStringList out;
    auto it = re.globalMatch(content);
    while (it.hasNext() && (max < 0 || out.size() < max))
        out.append(it.next().captured(1));
    return out;
}

int readingMinutes(const QString &content)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const auto pieces = content.trimmed().split(spaces).size();  // an empty text is one piece
    return std::max<int>(1, int(std::ceil(double(pieces) / 200.0)));
}

QString relativeDate(const DateTime &createdAt, const DateTime &now, const S &s, DateStyle style)
{
    constexpr qint64 second = 1'000'000;
    constexpr qint64 minute = 60 * second, hour = 60 * minute, day = 24 * hour;
    const qint64 d = now.microsecondsSinceEpoch() - createdAt.microsecondsSinceEpoch();
    if (d < minute)
        return s.justNow();
    if (d < hour)
        return s.minutesAgo(d / minute);
    const LocaleFormat format(LocaleFormat::appLocale(s.languageCode()));
    // Times of day as the user's clock shows them.
    const DateTime shown = createdAt.toLocal();
    if (d < day)
        return format.formatPattern(shown, QStringLiteral("HH:mm"));
    if (d < 7 * day)
        return s.daysAgo(d / day);
    return format.formatPattern(shown, style == DateStyle::Card ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}

int gridColumns(double windowWidth)
{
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
    if (c.alpha() == 0) {
        c = surfaceContainerHighest;
        c.setAlphaF(dark ? 0.36f : 0.82f);
        return c;
    }
    c.setAlphaF(dark ? 0.42f : 0.30f);
    return c;
}

} // namespace tavrix::NoteText
