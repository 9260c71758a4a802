/*
 * Builds reproducible synthetic notes for benchmarks from a seed and an index. corpusNote starts a
 * private generator from those two values and draws the text, the title and then the other fields
 * from it in sequence; corpusNotes calls it for each index, and corpusStats measures a finished
 * list. Since each choice takes the next number of one stream, adding, removing or reordering a
 * draw changes what the same note draws afterwards, but leaves other notes alone. The word and
 * label tables are part of the result too: editing them changes the corpus.
 */
#include "corpus.h"

#include <QStringList>

#include <array>

namespace tavrix::bench {

namespace {

// splitmix64: a fixed generator, so the corpus is the same on every machine and library.
struct Rng
{
    // Advances by a fixed odd step and wraps modulo 2^64, so it passes through all 2^64 values
    // before repeating; next() returns a scrambled copy and does not feed the scramble back.
    quint64 state;
    quint64 next()
    {
        quint64 z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1
    qsizetype below(qsizetype n) { return n > 0 ? qsizetype(next() % quint64(n)) : 0; }
    // Both ends are included: between(6, 18) is 6 + below(13). With hi below lo it returns lo and
    // consumes no number.
    qsizetype between(qsizetype lo, qsizetype hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
};

const QStringList &words()
{
    static const QStringList w = [] {
        QStringList l = QStringLiteral(
            "the of and to in a is that for it as was with be by on not he this are or his from at which but have an "
            "they you were her she there one all we their been has would when if more will what no out so said up "
            "about into than them can only other new some could time these two may then do first any my now such "
            "like our over man me even most made after also did many before must through back years where much your "
            "way well down should because each just those people how too little state good very make world still "
            "meeting project budget report client deadline review release sprint invoice travel flight hotel idea "
            "groceries recipe workout doctor schedule summary draft chapter notes list plan week month quarter "
            "design feature bug test server device sync offline online backup update version branch merge")
                                .split(u' ');
        // Other scripts and letters that case folding treats specially, on a few notes.
        l << QStringLiteral("İstanbul") << QStringLiteral("Straße") << QStringLiteral("Ärger") << QStringLiteral("çalışma")
          << QStringLiteral("toplantı") << QStringLiteral("élève") << QStringLiteral("niño");
        return l;
    }();
    return w;
}

const QStringList &foreignWords()
{
    static const QStringList w = QStringLiteral("会議 予定 買い物 報告書 旅行 اجتماع تقرير السفر ملاحظات أفكار").split(u' ');
    return w;
}

const std::array<const char *, 8> kCategories = {"work", "personal", "ideas", "shopping", "travel", "health",
                                                  "study", "todo"};
const std::array<const char *, 8> kColors = {"blue", "green", "yellow", "red", "purple", "orange", "pink", "teal"};
const std::array<const char *, 10> kTags = {"#work", "#todo", "#ideas", "#travel", "#books", "#later",
                                            "#planning", "#health", "#shopping", "#study"};

// Appends to `out`, so the caller supplies any separator before it. In a foreign note each word
// has a 30 % chance of coming from the other list; in the rest the && skips that draw altogether.
void appendSentence(QString &out, Rng &rng, bool foreign)
{
    const QStringList &w = words();
    const qsizetype n = rng.between(6, 18);
    for (qsizetype i = 0; i < n; ++i) {
        QString word = foreign && rng.chance(30) ? foreignWords()[rng.below(foreignWords().size())]
                                                 : w[rng.below(w.size())];
        // `word` is a copy, so capitalising it leaves the shared list untouched.
        if (i == 0)
            word[0] = word[0].toUpper();
        else
            out += u' ';
        // Values 0 to 3 of 40 pick a decoration, so about one word in ten gets one; 3 drops the
        // drawn word and writes a tag in its place.
        const qsizetype style = rng.below(40);
        if (style == 0)
            out += QStringLiteral("**") + word + QStringLiteral("**");
        else if (style == 1)
            out += u'*' + word + u'*';
        else if (style == 2)
            out += u'`' + word + u'`';
        else if (style == 3)
            out += QString::fromLatin1(kTags[rng.below(qsizetype(kTags.size()))]);
        else
            out += word;
    }
    // Exactly one closing character, which headings and titles rely on when they remove it with
    // chop(1).
    out += rng.chance(10) ? u'?' : u'.';
}

// Markdown of about `length` characters: headings, paragraphs, lists, tasks, quotes, code and links.
QString markdown(qsizetype length, Rng &rng, bool foreign, bool structured)
{
    QString out;
    out.reserve(length + 200);
    // The length is tested only between blocks, so the text overshoots by up to one whole block
    // and is never cut in the middle of one here.
    while (out.size() < length) {
        // Unstructured text is fixed at 9, the paragraph branch. Blocks 4 and 5 also end there
        // when their extra chance fails, so about 53 % of structured blocks are paragraphs: 40 + 7
        // + 6.
        const qsizetype block = structured ? rng.below(10) : 9;
        if (!out.isEmpty())
            out += structured ? QStringLiteral("\n\n") : QStringLiteral(" ");
        if (block == 0) {
            out += rng.chance(50) ? QStringLiteral("## ") : QStringLiteral("### ");
            appendSentence(out, rng, foreign);
            out.chop(1);
        } else if (block <= 2) {
            const qsizetype items = rng.between(2, 6);
            const bool tasks = rng.chance(40);
            for (qsizetype i = 0; i < items; ++i) {
                if (i)
                    out += u'\n';
                out += tasks ? (rng.chance(50) ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) : QStringLiteral("- ");
                appendSentence(out, rng, foreign);
            }
        } else if (block == 3) {
            out += QStringLiteral("> ");
            appendSentence(out, rng, foreign);
        } else if (block == 4 && rng.chance(30)) {
            out += QStringLiteral("```\nlet total = items.reduce((a, b) => a + b.price, 0);\nconsole.log(total);\n```");
        } else if (block == 5 && rng.chance(40)) {
            out += QStringLiteral("See [the notes](https://example.com/notes/%1) for details.").arg(rng.below(100000));
        } else {
            const qsizetype sentences = rng.between(2, 6);
            for (qsizetype i = 0; i < sentences; ++i) {
                if (i)
                    out += u' ';
                appendSentence(out, rng, foreign);
            }
        }
    }
    return out;
}

} // namespace

Note corpusNote(qsizetype index, const DateTime &newest, quint64 seed)
{
    // Index and seed alone decide the starting state, so a note can be made by itself, in any
    // order.
    Rng rng{seed * 0x2545f4914f6cdd1dULL ^ (quint64(index) * 0x9e3779b97f4a7c15ULL + 0x1234567ULL)};
    rng.next();
    Note n;
    n.id = index + 1;
    const bool foreign = rng.chance(8);
    // The size class; the 1,000th note of every 2,000 is a very large one.
    qsizetype length;
    bool structured = true;
    if (index % 2000 == 999) {
        length = rng.between(200000, 1400000);
        structured = rng.chance(50);  // a pasted log or a long Markdown document
    } else {
        // Cumulative limits: 0-45 short, 46-85 medium, 86-97 long, 98-99 very long. A draw of 90,
        // for example, gives 2,200 to 10,000 characters.
        const qsizetype c = rng.below(100);
        if (c < 46)
            length = rng.between(10, 300);
        else if (c < 86)
            length = rng.between(300, 2200);
        else if (c < 98)
            length = rng.between(2200, 10000);
        else
            length = rng.between(10000, 60000);
        structured = length > 300 || rng.chance(20);
    }
    // Even one paragraph has at least twelve words, which would swamp the smallest lengths, so
    // plain short notes are cut: a length of 10 yields at most 50 characters. Short structured
    // notes stay whole, since a cut could split their Markdown, and may run well past their
    // length.
    n.content = length <= 300 && !structured ? markdown(length, rng, foreign, false).left(length + 40)
                                             : markdown(length, rng, foreign, structured);
    // One note in twenty keeps an empty title. The cut at 8 to 60 characters may fall inside a
    // word or just after a space, hence the trim.
    if (!rng.chance(5)) {
        QString title;
        appendSentence(title, rng, foreign);
        title.chop(1);
        n.title = title.left(rng.between(8, 60)).trimmed();
    }
    // Ten minutes apart on average, the 100,000th note at `newest` (about two years): a higher id is newer.
    n.createdAt = newest.addMicroseconds((qint64(index) - 100000) * 600LL * 1000 * 1000
                                         + qint64(rng.below(600)) * 1000 * 1000);
    if (rng.chance(70))
        n.categoryId = QString::fromLatin1(kCategories[rng.below(qsizetype(kCategories.size()))]);
    if (rng.chance(40))
        n.color = QString::fromLatin1(kColors[rng.below(qsizetype(kColors.size()))]);
    n.isArchived = rng.chance(5);
    // Trashed one hour after creation, which for the notes nearest to `newest` lies later than
    // `newest` itself.
    if (rng.chance(3)) {
        n.isTrashed = true;
        n.trashedAt = n.createdAt.addMicroseconds(3600LL * 1000 * 1000);
    }
    if (rng.chance(12)) {
        // Whole hours from -720 to +719 around `newest`, about thirty days either way, so overdue
        // and coming dates both occur. The creation time plays no part, and only notes with a due
        // date can have a reminder.
        n.dueDate = newest.addMicroseconds((qint64(rng.below(60 * 24)) - 30 * 24) * 3600LL * 1000 * 1000);
        n.isReminderSet = rng.chance(50);
    }
    if (rng.chance(10))
        n.aiSummary = QStringLiteral("Summary: ") + markdown(80, rng, false, false);
    // The name is drawn separately from the id, so one of the four ids can appear under both
    // names.
    if (rng.chance(60)) {
        n.deviceId = QStringLiteral("TN-ABCDEF-GHJKLM-NP%1").arg(rng.below(4));
        n.deviceName = rng.chance(50) ? QStringLiteral("Work laptop") : QStringLiteral("Phone");
    }
    return n;
}

QList<Note> corpusNotes(qsizetype count, const DateTime &newest, quint64 seed)
{
    QList<Note> notes;
    notes.reserve(count);
    // Counting down puts the highest id first. Creation times descend as well, because the random
    // offset of at most 599 seconds stays below the 600-second spacing.
    for (qsizetype i = count - 1; i >= 0; --i)
        notes.append(corpusNote(i, newest, seed));
    return notes;
}

CorpusStats corpusStats(const QList<Note> &notes)
{
    CorpusStats s;
    s.notes = notes.size();
    for (const Note &n : notes) {
        // Summaries and other fields are not counted; an empty list leaves every figure at 0.
        const qsizetype size = n.title.size() + n.content.utf16Length();
        s.characters += size;
        s.largest = std::max(s.largest, size);
    }
    return s;
}

} // namespace tavrix::bench
