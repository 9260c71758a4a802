#include "models/text_merge.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <dtl/dtl.hpp>
#include <git2.h>

#include <algorithm>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcMerge, "tavrix.merge")

namespace tavrix {

namespace {

// ---- Line merge (libgit2)

void initGit()
{
    static const bool ready = [] {
        git_libgit2_init();
        return true;
    }();
    (void)ready;
}

// The merged bytes and whether they merged cleanly; none when libgit2 fails.
std::optional<std::pair<QByteArray, bool>> gitMerge(const QByteArray &base, const QByteArray &ours,
                                                    const QByteArray &theirs, git_merge_file_favor_t favor)
{
    initGit();
    auto input = [](const QByteArray &bytes) {
        git_merge_file_input in = GIT_MERGE_FILE_INPUT_INIT;
        in.ptr = bytes.constData();
        in.size = size_t(bytes.size());
        return in;
    };
    const git_merge_file_input b = input(base), o = input(ours), t = input(theirs);
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    options.favor = favor;
    git_merge_file_result result = {};
    if (git_merge_file(&result, &b, &o, &t, &options) < 0) {
        const git_error *e = git_error_last();
        qCWarning(lcMerge).noquote() << "[Merge] Line merge failed:" << (e ? e->message : "unknown error");
        git_merge_file_result_free(&result);
        return std::nullopt;
    }
    std::pair<QByteArray, bool> out{QByteArray(result.ptr, qsizetype(result.len)), result.automergeable != 0};
    git_merge_file_result_free(&result);
    return out;
}

// ---- Tokens

bool isWordPoint(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_';
}

bool isWordAt(QStringView s, qsizetype i)
{
    if (i < 0 || i >= s.size())
        return false;
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return isWordPoint(QChar::surrogateToUcs4(c, s[i + 1]));
    if (c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
        return isWordPoint(QChar::surrogateToUcs4(s[i - 1], c));
    return isWordPoint(c.unicode());
}

// A cut at i keeps surrogate pairs and a letter with its marks together.
bool splitsCluster(QStringView s, qsizetype i)
{
    if (i <= 0 || i >= s.size())
        return false;
    if (s[i].isLowSurrogate())
        return true;
    if (s[i].isHighSurrogate() && i + 1 < s.size()) {
        const char32_t c = QChar::surrogateToUcs4(s[i], s[i + 1]);
        if (c >= 0x1F3FB && c <= 0x1F3FF)  // skin tones
            return true;
    }
    return QChar::isMark(s[i].unicode()) || s[i] == QChar(0x200D) || s[i - 1] == QChar(0x200D);
}

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit)
{
    qsizetype i = 0;
    while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

// Common prefix and suffix of three texts, cut where a word (or a cluster) ends, so the texts between start
// and end on whole tokens. Cutting further into a very long run of letters only makes the merge finer.
std::pair<qsizetype, qsizetype> commonEnds(QStringView b, QStringView l, QStringView r)
{
    constexpr int kBackOff = 256;
    qsizetype p = std::min(commonPrefix(b, l), commonPrefix(b, r));
    for (int n = 0; p > 0 && n < kBackOff && isWordAt(b, p - 1) && (isWordAt(l, p) || isWordAt(r, p) || isWordAt(b, p)); ++n)
        --p;
    while (p > 0 && (splitsCluster(b, p) || splitsCluster(l, p) || splitsCluster(r, p)))
        --p;
    const qsizetype limit = std::min({b.size(), l.size(), r.size()}) - p;
    qsizetype s = std::min(commonSuffix(b, l, limit), commonSuffix(b, r, limit));
    auto cutOf = [](QStringView v, qsizetype s) { return v.size() - s; };
    for (int n = 0; s > 0 && n < kBackOff && isWordAt(b, cutOf(b, s))
                    && (isWordAt(b, cutOf(b, s) - 1) || isWordAt(l, cutOf(l, s) - 1) || isWordAt(r, cutOf(r, s) - 1));
         ++n)
        --s;
    while (s > 0 && (splitsCluster(b, cutOf(b, s)) || splitsCluster(l, cutOf(l, s)) || splitsCluster(r, cutOf(r, s))))
        --s;
    return {p, s};
}

enum class Level { Words, Characters };

struct Tokens
{
    std::vector<int> ids;
    std::vector<qsizetype> starts;  // one more than ids: the end

    QStringView piece(QStringView text, size_t from, size_t to) const
    {
        return text.mid(starts[from], starts[to] - starts[from]);
    }
};

class Interner
{
public:
    int id(QStringView token)
    {
        const auto it = m_ids.constFind(token);
        if (it != m_ids.constEnd())
            return *it;
        const int id = int(m_ids.size());
        m_ids.insert(token, id);
        return id;
    }

private:
    QHash<QStringView, int> m_ids;
};

// Words (letters, digits and their marks), each line break, other runs of white space, and every other
// character (a whole grapheme: an emoji with its modifiers stays one) on its own. At the character level,
// every grapheme.
Tokens tokenise(QStringView text, Level level, Interner &interner)
{
    Tokens t;
    t.starts.push_back(0);
    if (text.isEmpty())
        return t;
    enum class Kind { Word, Space, Break, Other };
    auto kindAt = [&](qsizetype i) {
        if (text[i] == u'\n')
            return Kind::Break;
        if (text[i].isSpace())
            return Kind::Space;
        return isWordAt(text, i) ? Kind::Word : Kind::Other;
    };
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    std::optional<Kind> current;
    auto close = [&](qsizetype end) {
        t.ids.push_back(interner.id(text.mid(start, end - start)));
        t.starts.push_back(end);
        start = end;
    };
    graphemes.toStart();
    for (qsizetype at = 0; at < text.size();) {
        qsizetype next = graphemes.toNextBoundary();
        if (next < 0 || next <= at)
            next = text.size();
        if (level == Level::Characters) {
            close(next);
        } else {
            const Kind kind = kindAt(at);
            const bool joins = current && *current == kind && (kind == Kind::Word || kind == Kind::Space);
            if (current && !joins)
                close(at);
            current = kind;
        }
        at = next;
    }
    if (level == Level::Words)
        close(text.size());
    return t;
}

// A stretch of the base replaced by a stretch of one side, in token indexes.
struct Hunk
{
    qsizetype b0, b1, s0, s1;
    bool isInsertion() const { return b0 == b1; }
};

std::vector<Hunk> hunksOf(const std::vector<int> &base, const std::vector<int> &side)
{
    std::vector<Hunk> hunks;
    if (base == side)
        return hunks;
    dtl::Diff<int> diff(base, side);
    diff.compose();
    qsizetype b = 0, s = 0;
    std::optional<Hunk> open;
    for (const auto &e : diff.getSes().getSequence()) {
        const auto type = e.second.type;
        if (type == dtl::SES_COMMON) {
            if (open) {
                open->b1 = b;
                open->s1 = s;
                hunks.push_back(*open);
                open.reset();
            }
            ++b;
            ++s;
            continue;
        }
        if (!open)
            open = Hunk{b, b, s, s};
        if (type == dtl::SES_DELETE)
            ++b;
        else
            ++s;
    }
    if (open) {
        open->b1 = b;
        open->s1 = s;
        hunks.push_back(*open);
    }
    return hunks;
}

// Whether a hunk meets a group of base range [gs, ge) so that both cannot be applied one after the other:
// overlapping ranges, two insertions at one place, or an insertion inside a replaced range. Within a word
// (touching) letters typed next to what the other side replaced would make one word of two: that clashes too.
bool clashes(const Hunk &h, qsizetype gs, qsizetype ge, bool touching)
{
    if (touching)
        return h.b0 <= ge && gs <= h.b1;
    if (gs == ge)
        return h.isInsertion() ? h.b0 == gs : (h.b0 < gs && gs < h.b1);
    if (h.isInsertion())
        return gs < h.b0 && h.b0 < ge;
    return h.b0 < ge && gs < h.b1;
}

// The merged text as it is built, with the stretches that come from the local text (for the cursor).
struct Output
{
    struct Piece
    {
        qsizetype out, local, length;
    };
    QString text;
    std::vector<Piece> pieces;
    bool conflicted = false;

    void local(QStringView piece, qsizetype localAt)
    {
        if (piece.isEmpty())
            return;
        if (!pieces.empty()) {
            Piece &last = pieces.back();
            if (last.out + last.length == text.size() && last.local + last.length == localAt) {
                last.length += piece.size();
                text += piece;
                return;
            }
        }
        pieces.push_back({text.size(), localAt, piece.size()});
        text += piece;
    }
    void other(QStringView piece) { text += piece; }

    // Where the character before the cursor went; the cursor follows it. When the other side replaced it,
    // the cursor goes behind the replacement, where the local text goes on.
    int cursorFor(int cursor) const
    {
        if (cursor <= 0)
            return 0;
        const qsizetype before = cursor - 1;
        auto it = std::upper_bound(pieces.begin(), pieces.end(), before,
                                   [](qsizetype v, const Piece &p) { return v < p.local; });
        if (it != pieces.begin()) {
            const Piece &p = *std::prev(it);
            if (before < p.local + p.length)
                return int(p.out + (before - p.local) + 1);
        }
        return int(it == pieces.end() ? text.size() : it->out);
    }
};

// Whether one text has the other's characters in order: letters typed into a word, or deleted from it,
// rather than another word in its place.
bool typedInto(QStringView word, QStringView changed)
{
    QStringView small = word, big = changed;
    if (small.size() > big.size())
        std::swap(small, big);
    qsizetype k = 0;
    for (qsizetype i = 0; i < big.size() && k < small.size(); ++i)
        if (big[i] == small[k])
            ++k;
    return k == small.size();
}

// Both sides changed one place: keep both, what they share once, the rest in the order of its text.
void keepBoth(QStringView l, QStringView r, qsizetype localAt, Output &out)
{
    out.conflicted = true;
    const bool localFirst = l.compare(r) < 0;
    const QStringView x = localFirst ? l : r, y = localFirst ? r : l;
    qsizetype p = commonPrefix(x, y);
    while (p > 0 && isWordAt(x, p - 1) && (isWordAt(x, p) || isWordAt(y, p)))
        --p;
    while (p > 0 && (splitsCluster(x, p) || splitsCluster(y, p)))
        --p;
    qsizetype s = commonSuffix(x, y, std::min(x.size(), y.size()) - p);
    auto cutOf = [](QStringView v, qsizetype s) { return v.size() - s; };
    while (s > 0 && isWordAt(x, cutOf(x, s)) && (isWordAt(x, cutOf(x, s) - 1) || isWordAt(y, cutOf(y, s) - 1)))
        --s;
    while (s > 0 && (splitsCluster(x, cutOf(x, s)) || splitsCluster(y, cutOf(y, s))))
        --s;
    // Spaces alone are not shared: each side's space stays between its words and the other side's, so that
    // typing on at either cursor never glues a word onto the other side's.
    auto hasWord = [](QStringView v) {
        for (qsizetype k = 0; k < v.size(); ++k)
            if (isWordAt(v, k))
                return true;
        return false;
    };
    if (!hasWord(x.left(p)))
        p = 0;
    if (!hasWord(x.right(s)))
        s = 0;

    out.local(l.left(p), localAt);
    const QStringView lm = l.mid(p, l.size() - p - s), rm = r.mid(p, r.size() - p - s);
    auto put = [&](bool isLocal) {
        if (isLocal)
            out.local(lm, localAt + p);
        else
            out.other(rm);
    };
    const QStringView first = localFirst ? lm : rm, second = localFirst ? rm : lm;
    put(localFirst);
    // Two words typed at one place stay two words.
    if (!first.isEmpty() && !second.isEmpty() && isWordAt(first, first.size() - 1) && isWordAt(second, 0))
        out.other(u" ");
    put(!localFirst);
    out.local(l.right(s), localAt + l.size() - s);
}

void mergeTokens(QStringView b, QStringView l, QStringView r, qsizetype localAt, Level level, Output &out)
{
    if (l == r || b == r) {
        out.local(l, localAt);
        return;
    }
    Interner interner;
    const Tokens tb = tokenise(b, level, interner), tl = tokenise(l, level, interner), tr = tokenise(r, level, interner);
    const std::vector<Hunk> hl = hunksOf(tb.ids, tl.ids), hr = hunksOf(tb.ids, tr.ids);

    size_t i = 0, j = 0;
    qsizetype pos = 0, dl = 0, dr = 0;  // base token reached; side index minus base index
    auto common = [&](qsizetype upTo) {
        if (upTo > pos)
            out.local(tl.piece(l, size_t(pos + dl), size_t(upTo + dl)), localAt + tl.starts[size_t(pos + dl)]);
        pos = std::max(pos, upTo);
    };
    auto before = [](const Hunk &a, const Hunk &c) {
        return a.b0 < c.b0 || (a.b0 == c.b0 && a.isInsertion() && !c.isInsertion());
    };
    while (i < hl.size() || j < hr.size()) {
        const bool fromLocal = j == hr.size() || (i < hl.size() && before(hl[i], hr[j]));
        const size_t i0 = i, j0 = j;
        const Hunk &first = fromLocal ? hl[i++] : hr[j++];
        qsizetype gs = first.b0, ge = first.b1;
        for (bool grown = true; grown;) {
            grown = false;
            if (i < hl.size() && clashes(hl[i], gs, ge, level == Level::Characters)) {
                gs = std::min(gs, hl[i].b0);
                ge = std::max(ge, hl[i++].b1);
                grown = true;
            }
            if (j < hr.size() && clashes(hr[j], gs, ge, level == Level::Characters)) {
                gs = std::min(gs, hr[j].b0);
                ge = std::max(ge, hr[j++].b1);
                grown = true;
            }
        }
        common(gs);
        const qsizetype ls = gs + dl, rs = gs + dr;
        for (size_t k = i0; k < i; ++k)
            dl += (hl[k].s1 - hl[k].s0) - (hl[k].b1 - hl[k].b0);
        for (size_t k = j0; k < j; ++k)
            dr += (hr[k].s1 - hr[k].s0) - (hr[k].b1 - hr[k].b0);
        const qsizetype le = ge + dl, re = ge + dr;
        const QStringView lp = tl.piece(l, size_t(ls), size_t(le)), rp = tr.piece(r, size_t(rs), size_t(re));
        const qsizetype lpAt = localAt + tl.starts[size_t(ls)];
        if (j == j0 || lp == rp) {
            out.local(lp, lpAt);
        } else if (i == i0) {
            // Letters typed into one word there: taken letter by letter, so a cursor in it keeps its place.
            const QStringView bp = tb.piece(b, size_t(gs), size_t(ge));
            if (level == Level::Words && ge - gs == 1 && re - rs == 1 && typedInto(bp, rp))
                mergeTokens(bp, lp, rp, lpAt, Level::Characters, out);
            else
                out.other(rp);
        } else if (level == Level::Words && ge - gs == 1 && le - ls == 1 && re - rs == 1
                   && typedInto(tb.piece(b, size_t(gs), size_t(ge)), lp) && typedInto(tb.piece(b, size_t(gs), size_t(ge)), rp)) {
            // Both typed into (or deleted from) one word: merged by its letters.
            mergeTokens(tb.piece(b, size_t(gs), size_t(ge)), lp, rp, lpAt, Level::Characters, out);
        } else {
            keepBoth(lp, rp, lpAt, out);
        }
        pos = ge;
    }
    common(qsizetype(tb.ids.size()));
}

} // namespace

namespace text_merge {

TextMerge mergeLines(const QString &base, const QString &local, const QString &remote)
{
    if (local == remote || base == remote)
        return {local};
    if (base == local)
        return {remote};
    const QByteArray b = base.toUtf8(), l = local.toUtf8(), r = remote.toUtf8();
    const auto clean = gitMerge(b, l, r, GIT_MERGE_FILE_FAVOR_NORMAL);
    if (clean && clean->second)
        return {QString::fromUtf8(clean->first)};
    // Where both changed the same lines, the server's lines stand; the local text goes to a copy.
    const auto favoured = clean ? gitMerge(b, l, r, GIT_MERGE_FILE_FAVOR_THEIRS) : std::nullopt;
    return {favoured ? QString::fromUtf8(favoured->first) : remote, true, local};
}

TextMerge mergeLive(const QString &base, const QString &local, const QString &remote, int cursor)
{
    TextMerge result;
    if (local == remote || base == remote) {
        result.text = local;
        result.cursor = cursor;
        return result;
    }
    Output out;
    const auto [p, s] = commonEnds(base, local, remote);
    const QStringView b(base), l(local), r(remote);
    out.local(l.left(p), 0);
    mergeTokens(b.mid(p, b.size() - p - s), l.mid(p, l.size() - p - s), r.mid(p, r.size() - p - s), p, Level::Words, out);
    out.local(l.right(s), l.size() - s);
    result.cursor = cursor < 0 ? -1 : out.cursorFor(std::min(cursor, int(local.size())));
    result.text = std::move(out.text);
    result.conflicted = out.conflicted;
    if (out.conflicted)
        result.localCopy = local;
    return result;
}

TextChanges changes(const QString &from, const QString &to)
{
    TextChanges out;
    if (from == to)
        return out;
    const auto [p, s] = commonEnds(from, to, to);
    Interner interner;
    const QStringView a = QStringView(from).mid(p, from.size() - p - s), b = QStringView(to).mid(p, to.size() - p - s);
    const Tokens ta = tokenise(a, Level::Words, interner), tb = tokenise(b, Level::Words, interner);
    for (const Hunk &h : hunksOf(ta.ids, tb.ids)) {
        const QStringView gone = ta.piece(a, size_t(h.b0), size_t(h.b1)), come = tb.piece(b, size_t(h.s0), size_t(h.s1));
        qsizetype kept = 0;
        if (h.b1 - h.b0 == 1 && h.s1 - h.s0 == 1) {
            // Letters of a changed word that stayed.
            const std::vector<char16_t> g(gone.utf16(), gone.utf16() + gone.size()), c(come.utf16(), come.utf16() + come.size());
            dtl::Diff<char16_t> letters(g, c);
            letters.onOnlyEditDistance();
            letters.compose();
            kept = (gone.size() + come.size() - qsizetype(letters.getEditDistance())) / 2;
        }
        out.tokens += (h.b1 - h.b0) + (h.s1 - h.s0);
        out.removed += gone.size() - kept;
        out.added += come.size() - kept;
    }
    return out;
}

} // namespace text_merge

NoteTextsMerge mergeNoteTexts(const NoteTexts &base, const NoteTexts &local, const NoteTexts &remote)
{
    const TextMerge title = text_merge::mergeLines(base.title, local.title, remote.title);
    const TextMerge content = text_merge::mergeLines(base.content, local.content, remote.content);
    NoteTextsMerge out{{title.text, content.text}, title.conflicted || content.conflicted, {}};
    if (out.conflicted)
        out.localCopy = local;
    return out;
}

// ---- SharedTexts

namespace {
constexpr qsizetype kBasesKept = 8;
constexpr qsizetype kCrossedKept = 3;
constexpr size_t kKnownKept = 64;

// How many times each word (a run of letters and digits) occurs in a text.
QHash<QStringView, int> wordCounts(QStringView text)
{
    QHash<QStringView, int> counts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool word = i < text.size() && isWordAt(text, i);
        if (word && start < 0)
            start = i;
        else if (!word && start >= 0) {
            ++counts[text.mid(start, i - start)];
            start = -1;
        }
    }
    return counts;
}

enum class Cover { None, Same, More };

// Whether outer has every word of inner as often (Same: exactly the same words, More: some besides).
Cover covers(QStringView outer, QStringView inner)
{
    const QHash<QStringView, int> o = wordCounts(outer), in = wordCounts(inner);
    bool more = false;
    for (auto it = in.cbegin(); it != in.cend(); ++it) {
        const int have = o.value(it.key());
        if (have < it.value())
            return Cover::None;
        more = more || have > it.value();
    }
    if (!more)
        for (auto it = o.cbegin(); it != o.cend() && !more; ++it)
            more = it.value() > in.value(it.key());
    return more ? Cover::More : Cover::Same;
}
} // namespace

void SharedTexts::reset(const QString &text)
{
    m_received = text;
    m_lastSent.clear();
    m_lastIncoming.clear();
    m_localAtIncoming.clear();
    m_since.clear();
    m_sentSinceReceived.clear();
    m_known.clear();
    remember(text);
}

void SharedTexts::keep(const QString &text)
{
    remember(text);
    if (text == m_received || m_since.contains(text))
        return;
    m_since.append(text);
    if (m_since.size() > kBasesKept)
        m_since.removeFirst();
}

void SharedTexts::sent(const QString &text)
{
    m_lastSent = text;
    if (text == m_received || (!m_sentSinceReceived.isEmpty() && m_sentSinceReceived.last() == text))
        return;
    keep(text);
    m_sentSinceReceived.append(text);
    if (m_sentSinceReceived.size() > kCrossedKept)
        m_sentSinceReceived.removeFirst();
}

TextMerge SharedTexts::merge(const QString &incoming, const QString &local, int cursor, bool live)
{
    if (incoming == local)
        return {local, false, {}, cursor};
    // The same text again, with nothing changed here since: both sides rest, on different texts.
    const bool resting = live && incoming == m_lastIncoming && isResting(local);
    if (live) {
        m_lastIncoming = incoming;
        m_localAtIncoming = local;
    }
    // Both rest: an incoming text holding every word of this one is the other side's merge of it, taken as it
    // is; two texts with the same words in another order settle on the smaller.
    if (resting) {
        const Cover cover = covers(incoming, local);
        if (cover == Cover::More || (cover == Cover::Same && incoming < local)) {
            TextMerge taken = text_merge::mergeLive(local, local, incoming, cursor);
            taken.text = incoming;
            keep(incoming);
            return taken;
        }
        if (cover == Cover::Same)
            return {local, false, {}, cursor};
    }
    // A text shared before (sent again, or this side's own come back) brings nothing new.
    if (knows(incoming))
        return {local, false, {}, cursor};
    const QString base = baseFor(incoming);
    TextMerge merged = text_merge::mergeLive(base, local, incoming, cursor);
    if (!live) {
        keep(incoming);
        keep(merged.text);
        return merged;
    }
    // The texts sent here that the incoming one may not have had: the other side merges each into its own.
    QList<QString> crossed;
    for (const QString &text : std::as_const(m_sentSinceReceived))
        if (text != incoming)
            crossed.append(text_merge::mergeLive(base, text, incoming).text);
    m_received = incoming;
    m_since.clear();
    m_sentSinceReceived.clear();
    remember(incoming);
    keep(merged.text);
    for (const QString &text : std::as_const(crossed))
        keep(text);
    return merged;
}

QString SharedTexts::baseFor(const QString &incoming) const
{
    QString best = m_received;
    text_merge::TextChanges least = text_merge::changes(m_received, incoming);
    for (auto it = m_since.crbegin(); it != m_since.crend() && least != text_merge::TextChanges{}; ++it) {
        const text_merge::TextChanges c = text_merge::changes(*it, incoming);
        if (c < least) {
            least = c;
            best = *it;
        }
    }
    return best;
}

bool SharedTexts::isResting(const QString &local) const
{
    return !m_lastIncoming.isNull() && local != m_lastIncoming && local == m_lastSent && local == m_localAtIncoming;
}

bool SharedTexts::knows(const QString &text) const
{
    return std::find(m_known.cbegin(), m_known.cend(), qHash(text)) != m_known.cend();
}

void SharedTexts::remember(const QString &text)
{
    const size_t h = qHash(text);
    if (std::find(m_known.cbegin(), m_known.cend(), h) != m_known.cend())
        return;
    m_known.push_back(h);
    if (m_known.size() > kKnownKept)
        m_known.pop_front();
}

} // namespace tavrix
