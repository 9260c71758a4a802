// Note text derivations over arbitrary UTF-16 (lone surrogates and characters whose lower case is longer
// included): highlight spans lie inside the text, on whole characters, and cover exactly the matches of the
// lower-cased query in the lower-cased text; tags, reading time and previews agree with plain definitions.
#include "fuzz_support.h"

#include "ui/notes/note_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

using namespace tavrix;

namespace {

QString shown(const QString &text, const QString &query)
{
    QString out = QStringLiteral("query:");
    for (QChar c : query)
        out += QStringLiteral(" %1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    out += QStringLiteral("\ntext:");
    for (QChar c : text)
        out += QStringLiteral(" %1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    return out;
}

// The regular expressions below do not match in text with lone surrogates; as neither tag characters nor
// white space they count like any other such character.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar(0xFFFD);
    }
    return text;
}

bool insidePair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

// Lower case one character at a time; source[k] is the range of text that code unit k came from. Equal to
// QString::toLower for text without lone surrogates (which toLower turns into U+FFFD when it changes anything
// else in the text, while a lone surrogate matches only itself).
QString lowerByCharacter(const QString &text, std::vector<std::pair<qsizetype, qsizetype>> *source = nullptr)
{
    QString lowered;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString part = text.mid(i, n).toLower();
        lowered += part;
        for (qsizetype k = 0; source && k < part.size(); ++k)
            source->emplace_back(i, i + n);
        i += n;
    }
    if (withoutLoneSurrogates(text) == text)
        FUZZ_CHECK(lowered == text.toLower(), QStringLiteral("lower case of the characters one by one differs"));
    return lowered;
}

// Which code units of text lie in a match: the lower-cased query found left to right, without overlaps, in
// the lower-cased text; a lower-cased unit belongs to the character it came from.
std::vector<bool> matchedUnits(const QString &text, const QString &needle)
{
    std::vector<bool> covered(size_t(text.size()), false);
    if (needle.isEmpty())
        return covered;
    std::vector<std::pair<qsizetype, qsizetype>> source;
    const QString lowered = lowerByCharacter(text, &source);
    for (qsizetype from = 0;;) {
        const qsizetype at = lowered.indexOf(needle, from);
        if (at < 0)
            break;
        for (qsizetype u = at; u < at + needle.size(); ++u)
            for (qsizetype s = source[size_t(u)].first; s < source[size_t(u)].second; ++s)
                covered[size_t(s)] = true;
        from = at + needle.size();
    }
    return covered;
}

void checkHighlights(const QString &text, const QString &query)
{
    const QList<TextSpan> spans = NoteText::highlightSpans(text, query);
    const QString needle = lowerByCharacter(query.trimmed());
    std::vector<bool> covered(size_t(text.size()), false);
    qsizetype end = 0;
    for (const TextSpan &s : spans) {
        FUZZ_CHECK(s.length > 0 && s.start >= end && s.start + s.length <= text.size(), shown(text, query));
        FUZZ_CHECK(!insidePair(text, s.start) && !insidePair(text, s.start + s.length), shown(text, query));
        for (qsizetype u = s.start; u < s.start + s.length; ++u)
            covered[size_t(u)] = true;
        end = s.start + s.length;
    }
    FUZZ_CHECK(covered == matchedUnits(text, needle), shown(text, query));
}

void checkTags(const QString &content, int max)
{
    QStringList expected;
    static const QRegularExpression tag(QStringLiteral("#([A-Za-z0-9_]+)"));
    for (auto it = tag.globalMatch(withoutLoneSurrogates(content)); it.hasNext();)
        expected.append(it.next().captured(1));
    const QStringList all = NoteText::tags(content);
    FUZZ_CHECK(all == expected, content);
    FUZZ_CHECK(NoteText::tags(content, max) == expected.mid(0, max), content);
}

void checkReadingMinutes(const QString &content)
{
    // Pieces of the trimmed text between runs of ASCII white space, 200 a minute, at least one minute.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const qsizetype pieces = withoutLoneSurrogates(content).trimmed().split(space).size();
    FUZZ_CHECK(NoteText::readingMinutes(content) == std::max<qsizetype>(1, (pieces + 199) / 200), content);
}

void checkPreview(const QString &text, qsizetype maxLength)
{
    const QString p = NoteText::preview(text, maxLength);
    if (text.size() <= maxLength) {
        FUZZ_CHECK(p == text, text);
        return;
    }
    FUZZ_CHECK(p.endsWith(QChar(0x2026)) && p.size() <= maxLength + 1, text);
    const QString kept = p.chopped(1);
    FUZZ_CHECK(text.startsWith(kept) && kept.size() >= maxLength - 1 && !insidePair(text, kept.size()), text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

// Input: one byte with the query's length in code units, then UTF-16 code units (little-endian): the query,
// then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype queryLength = data[0] % 32;
    QString units;
    for (size_t i = 1; i + 1 < size; i += 2)
        units.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
    const QString query = units.left(queryLength);
    const QString text = units.mid(queryLength);

    checkHighlights(text, query);
    checkTags(text, queryLength % 4);
    checkReadingMinutes(text);
    checkPreview(text, queryLength);
    return 0;
}
