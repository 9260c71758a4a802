#pragma once

#include "l10n/app_strings.h"
#include "models/date_time.h"
#include "models/note_content.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrix {

// A run of a text as shown: [start, start + length) in UTF-16 code units.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextSpan &) const = default;
};

// What note cards and grid tiles derive from a note, kept apart from the drawing.
namespace NoteText {

// Where the trimmed query occurs in text, ignoring letter case, left to right without overlaps. Matching
// runs on lower-cased copies; lower-casing may change a text's length (capital dotted I becomes two code
// units), so every span is mapped back to whole characters of text and never reaches past its end.
// Empty for a blank query. Linear in the text; give it what is shown, not a whole note.
QList<TextSpan> highlightSpans(const QString &text, const QString &query);

// Code units of a title or content that a card or tile is given: more than its lines can hold at the
// widest window and the narrowest glyphs (a tile shows 7 lines, a card 2).
inline constexpr qsizetype previewLength = 3000;
// The start of text as a card shows it: the whole text when it is at most maxLength code units, otherwise
// its first maxLength (one less rather than half a surrogate pair) followed by an ellipsis. Reads only
// what it keeps.
QString preview(const QString &text, qsizetype maxLength = previewLength);
// The same of a held content, decoding only its start.
QString preview(const NoteContent &text, qsizetype maxLength = previewLength);

// The words after '#' in content, in order; a tag is ASCII letters, digits and '_'. max < 0: all; with a
// max, the scan stops at the last tag it needs. Linear in the content, without copying it.
QStringList tags(const QString &content, int max = -1);

// Minutes to read content at 200 words a minute, at least 1: the trimmed content's pieces between runs of
// white space, counted in one pass without splitting it.
int readingMinutes(const QString &content);

enum class DateStyle { Card, Tile };
// "Just now", "5 mins ago", "14:03", "3 days ago", then the date ("d MMM yyyy" on a card, "d MMM" on a
// tile), in the language of s. A creation date after now counts as just now.
QString relativeDate(const DateTime &createdAt, const DateTime &now, const S &s, DateStyle style);

// Grid columns for a window width: 4 above 1400, 3 above 1000, 2 above 600, else 1.
int gridColumns(double windowWidth);
// A grid tile's width over its height.
inline constexpr double tileAspectRatio = 0.85;

// The built-in category's colour, or primary when categoryId names none.
QColor accentColor(const std::optional<QString> &categoryId, const QColor &primary);
// A card's fill: the palette colour of colorKey at 42 % (dark) or 30 % (light); a transparent palette colour
// falls back to surfaceContainerHighest at 36 % or 82 %.
QColor background(const std::optional<QString> &colorKey, bool dark, const QColor &surfaceContainerHighest);

// A note that the server has not stored yet carries a temporary negative id.
inline bool isPending(qint64 id) { return id < 0; }

} // namespace NoteText
} // namespace tavrix
