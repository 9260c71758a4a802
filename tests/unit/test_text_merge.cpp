// Three-way merges of note texts: line merges where the server's lines win a conflict, live merges where
// both sides keep their words and two devices merging the same edits reach the same text.
#include "models/text_merge.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace tavrix;

namespace {

// No surrogate stands alone.
bool wholeCodePoints(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate()) {
            // The bounds check comes first, so a high surrogate at the very end returns false
            // without reading past the string.
            if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate())
                return false;
            // Steps over the low half, which would otherwise be taken for one standing alone.
            ++i;
        } else if (s[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Runs of whitespace count as one separator and empty parts are dropped, so an empty text has no
// words. Joining the result with single spaces does not bring back the original spacing.
QStringList words(const QString &s)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return s.split(space, Qt::SkipEmptyParts);
}

// A paragraph of n distinct words.
QString paragraph(int n, const QString &stem = QStringLiteral("w"))
{
    // paragraph(3) gives "w0 w1 w2".
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << stem + QString::number(i);
    return out.join(u' ');
}

// Inserts a word before the word at index at (or at the end).
QString insertWord(const QString &text, int at, const QString &word)
{
    QStringList w = words(text);
    // The clamp lets an index past the end append: "b" at 9 in "a c" gives "a c b", at 1 "a b c".
    w.insert(std::clamp(at, 0, int(w.size())), word);
    return w.join(u' ');
}

} // namespace

// Most tests are tables of base, local, remote and the exact expected merge. The random test has
// no expected text and checks two properties instead: both devices agree, and no typed word is
// lost. The last tests cover SharedTexts, which remembers the texts two sides have exchanged and
// picks the base for the next live merge from them.
class TestTextMerge : public QObject
{
    Q_OBJECT

private slots:
    void lineMerge_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<bool>("conflicted");

        const QString abc = QStringLiteral("alpha\nbeta\ngamma\n");
        // The untouched "beta" lies between the two changes, which keeps them apart; see the row
        // of neighbouring lines for the opposite.
        QTest::newRow("different lines") << abc << QStringLiteral("ALPHA\nbeta\ngamma\n")
                                         << QStringLiteral("alpha\nbeta\nGAMMA\n") << QStringLiteral("ALPHA\nbeta\nGAMMA\n")
                                         << false;
        QTest::newRow("same line: the server's wins")
            << abc << QStringLiteral("alpha\nbeta (mine)\ngamma\n") << QStringLiteral("alpha\nbeta (server)\ngamma\n")
            << QStringLiteral("alpha\nbeta (server)\ngamma\n") << true;
        // An edit against a deletion is a conflict in either direction, and the server's side
        // decides. Here the line comes back as edited there; in the next row it goes, and "beta
        // edited" survives only in the local copy.
        QTest::newRow("deleted here, edited there")
            << abc << QStringLiteral("alpha\ngamma\n") << QStringLiteral("alpha\nbeta edited\ngamma\n")
            << QStringLiteral("alpha\nbeta edited\ngamma\n") << true;
        QTest::newRow("edited here, deleted there")
            << abc << QStringLiteral("alpha\nbeta edited\ngamma\n") << QStringLiteral("alpha\ngamma\n")
            << QStringLiteral("alpha\ngamma\n") << true;
        // With nothing in common, both texts are insertions at the same place, so they conflict.
        QTest::newRow("empty base") << QString() << QStringLiteral("mine\n") << QStringLiteral("theirs\n")
                                    << QStringLiteral("theirs\n") << true;
        // Equal changes are taken once and are no conflict, so no copy is made.
        QTest::newRow("the same change on both sides")
            << abc << QStringLiteral("alpha\nBETA\ngamma\n") << QStringLiteral("alpha\nBETA\ngamma\n")
            << QStringLiteral("alpha\nBETA\ngamma\n") << false;
        QTest::newRow("only the server changed") << abc << abc << QStringLiteral("alpha\n") << QStringLiteral("alpha\n")
                                                 << false;
        // The last line has no line break, and the merge must not add one.
        QTest::newRow("no last line break") << QStringLiteral("one\ntwo\nthree") << QStringLiteral("ONE\ntwo\nthree")
                                            << QStringLiteral("one\ntwo\nthree, more") << QStringLiteral("ONE\ntwo\nthree, more")
                                            << false;
        QTest::newRow("Arabic and Japanese lines")
            << QStringLiteral("مرحبا\n-\n今日は\n") << QStringLiteral("مرحبا بالعالم\n-\n今日は\n")
            << QStringLiteral("مرحبا\n-\n今日は晴れ\n") << QStringLiteral("مرحبا بالعالم\n-\n今日は晴れ\n") << false;
        // As git does, changes of two neighbouring lines are one conflict.
        QTest::newRow("neighbouring lines") << abc << QStringLiteral("alpha\nBETA\ngamma\n") << QStringLiteral("alpha\nbeta\nGAMMA\n")
                                            << QStringLiteral("alpha\nbeta\nGAMMA\n") << true;
        // These emoji share their first UTF-16 unit and differ in the second. The lines are taken
        // whole, so no emoji is put together from halves of two.
        QTest::newRow("emoji on both sides of one line")
            << QStringLiteral("a 😀\n") << QStringLiteral("a 😁\n") << QStringLiteral("a 😂\n") << QStringLiteral("a 😂\n")
            << true;
    }

    void lineMerge()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(QString, merged);
        QFETCH(bool, conflicted);
        const TextMerge m = text_merge::mergeLines(base, local, remote);
        QCOMPARE(m.text, merged);
        QCOMPARE(m.conflicted, conflicted);
        // A conflict hands the local text back whole, for a copy.
        QCOMPARE(m.localCopy, conflicted ? local : QString());
    }

    void noteTexts()
    {
        const NoteTexts base{QStringLiteral("Plan"), QStringLiteral("one\ntwo\n")};
        // Only the title changed here, only the content there: both stay, no copy.
        NoteTextsMerge m = mergeNoteTexts(base, {QStringLiteral("Plan B"), base.content},
                                          {base.title, QStringLiteral("one\ntwo\nthree\n")});
        // Title and content are merged separately, so each can come from a different side.
        QCOMPARE(m.texts, (NoteTexts{QStringLiteral("Plan B"), QStringLiteral("one\ntwo\nthree\n")}));
        QVERIFY(!m.conflicted);
        // Both renamed it: the server's title, and the local pair as the copy.
        const NoteTexts local{QStringLiteral("Mine"), QStringLiteral("one\ntwo\n")};
        // Only the titles collide; the content changed on the server alone and would merge without
        // a conflict. One conflicting part is enough to mark the pair, and the copy then holds the
        // local title and content together.
        m = mergeNoteTexts(base, local, {QStringLiteral("Theirs"), QStringLiteral("zero\none\ntwo\n")});
        QCOMPARE(m.texts, (NoteTexts{QStringLiteral("Theirs"), QStringLiteral("zero\none\ntwo\n")}));
        QVERIFY(m.conflicted);
        QCOMPARE(m.localCopy, local);
    }

    void liveMerge_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("merged");

        QTest::newRow("different words of one paragraph")
            << QStringLiteral("the quick fox") << QStringLiteral("the quick brown fox") << QStringLiteral("the quick fox jumps")
            << QStringLiteral("the quick brown fox jumps");
        // Words typed at one place are ordered by their text and not by side: "big" comes before
        // "small" although it is the remote one. An order by side would differ between the two
        // devices.
        QTest::newRow("two words typed at one place")
            << QStringLiteral("hello world") << QStringLiteral("hello small world") << QStringLiteral("hello big world")
            << QStringLiteral("hello big small world");
        // Neither side typed a space, so the merge puts one between the two words to keep them
        // from running together.
        QTest::newRow("typed at one place without a space")
            << QStringLiteral("note:") << QStringLiteral("note:mine") << QStringLiteral("note:theirs")
            << QStringLiteral("note:mine theirs");
        // Inside one word the merge goes by letters: the "s" typed after "cat" and the "r" typed
        // within it both stay, giving "carts".
        QTest::newRow("one word changed on both sides, by letters")
            << QStringLiteral("a cat sat") << QStringLiteral("a cats sat") << QStringLiteral("a cart sat")
            << QStringLiteral("a carts sat");
        // An edit outweighs a deletion here, and the edited word comes back whole, not just the
        // added "s".
        QTest::newRow("one deletes the word the other edits")
            << QStringLiteral("one two three") << QStringLiteral("one three") << QStringLiteral("one twos three")
            << QStringLiteral("one twos three");
        // The other side left "two" itself alone and typed beside it, so the deletion stands and
        // "new" stays.
        QTest::newRow("one deletes a word next to the other's new word")
            << QStringLiteral("one two three") << QStringLiteral("one three") << QStringLiteral("one two new three")
            << QStringLiteral("one new three");
        QTest::newRow("empty base") << QString() << QStringLiteral("mine") << QStringLiteral("theirs")
                                    << QStringLiteral("mine theirs");
        QTest::newRow("the same change on both sides")
            << QStringLiteral("a b c") << QStringLiteral("a B c") << QStringLiteral("a B c") << QStringLiteral("a B c");
        // The words both sides typed appear once, followed by what only one side has.
        QTest::newRow("the same words and more on one side")
            << QStringLiteral("start") << QStringLiteral("start shared words mine") << QStringLiteral("start shared words")
            << QStringLiteral("start shared words mine");
        QTest::newRow("only the other side typed") << QStringLiteral("a b") << QStringLiteral("a b")
                                                   << QStringLiteral("a x b") << QStringLiteral("a x b");
        QTest::newRow("lines") << QStringLiteral("# Plan\n\n- milk\n- eggs\n") << QStringLiteral("# Plan\n\n- milk\n- bread\n- eggs\n")
                               << QStringLiteral("# Plan for Monday\n\n- milk\n- eggs\n- tea\n")
                               << QStringLiteral("# Plan for Monday\n\n- milk\n- bread\n- eggs\n- tea\n");
        QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم") << QStringLiteral("مرحبا جدا بالعالم")
                                << QStringLiteral("مرحبا بالعالم الجميل") << QStringLiteral("مرحبا جدا بالعالم الجميل");
        // There are no spaces to split at, yet the insertion within the first sentence and the new
        // second sentence both find their places.
        QTest::newRow("Japanese, one sentence on both sides")
            << QStringLiteral("今日は晴れです。") << QStringLiteral("今日はとても晴れです。")
            << QStringLiteral("今日は晴れです。明日は雨。") << QStringLiteral("今日はとても晴れです。明日は雨。");
        QTest::newRow("Japanese, one run of letters on both sides")
            << QStringLiteral("今日は晴れです") << QStringLiteral("今日はとても晴れです") << QStringLiteral("今日は晴れですね")
            << QStringLiteral("今日はとても晴れですね");
        // Ordered by text as words are, so the remote emoji comes first, and no space is put
        // between them.
        QTest::newRow("two emoji after one") << QStringLiteral("I 😀 it") << QStringLiteral("I 😀😂 it")
                                             << QStringLiteral("I 😀😁 it") << QStringLiteral("I 😀😁😂 it");
        // The old emoji goes and both replacements stay. All three share their first UTF-16 unit,
        // so a merge by single units could mix their halves.
        QTest::newRow("one emoji replaced on both sides")
            << QStringLiteral("a 😀") << QStringLiteral("a 😂") << QStringLiteral("a 😁") << QStringLiteral("a 😁😂");
        // The skin tone is a code point of its own after the thumb, and the family is several
        // emoji held together by joiners. Both must come through unbroken.
        QTest::newRow("emoji with a skin tone and a family")
            << QStringLiteral("x 👍 y") << QStringLiteral("x 👍🏽 y") << QStringLiteral("x 👍 y 👨‍👩‍👧")
            << QStringLiteral("x 👍🏽 y 👨‍👩‍👧");
    }

    void liveMerge()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(QString, merged);
        // No cursor is passed, so only the text matters. The second merge below swaps the sides
        // and must match the same expected text.
        const TextMerge m = text_merge::mergeLive(base, local, remote);
        QCOMPARE(m.text, merged);
        QVERIFY(wholeCodePoints(m.text));
        // Either side merging gives the same text.
        QCOMPARE(text_merge::mergeLive(base, remote, local).text, merged);
    }

    void liveMergeKeepsEveryWordOnBothDevices()
    {
        // Random edits of one paragraph on two devices: words typed anywhere, base words deleted, letters
        // typed into words. Both devices reach the same text, with every word typed on either.
        QRandomGenerator rng(20270103);
        // The generator's seed is fixed, so a failing round fails again in the next run. Inserting
        // a random call anywhere in the loop changes all edits after it.
        for (int round = 0; round < 300; ++round) {
            // The upper bound is excluded, so the paragraph has 1 to 29 words.
            const QString base = paragraph(int(rng.bounded(1, 30)));
            // Makes one to five random edits to the base and returns the text with the typed words
            // still whole in it. Both devices call it on the same base.
            auto edit = [&](const QString &side) {
                QString text = base;
                QStringList typed;
                const int edits = int(rng.bounded(1, 6));
                for (int e = 0; e < edits; ++e) {
                    // Counted again for each edit, as the one before may have added or removed a
                    // word. It can reach 0 when the base is short.
                    const int n = int(words(text).size());
                    switch (rng.bounded(3)) {
                    case 0: {
                        // Side, round and edit number make the word unique: side "a", round 12,
                        // edit 3 gives "a12x3". Finding it in the merged text therefore proves
                        // that this very word survived.
                        const QString w = side + QString::number(round) + u'x' + QString::number(e);
                        text = insertWord(text, int(rng.bounded(n + 1)), w);
                        typed << w;
                        break;
                    }
                    case 1:
                        if (n > 0) {
                            QStringList w = words(text);
                            const int at = int(rng.bounded(n));
                            // Words typed by this side are spared, since the check at the end
                            // expects them in the result. Base words may go, including one that
                            // got an extra letter.
                            if (!typed.contains(w[at]))
                                w.removeAt(at);
                            text = w.join(u' ');
                        }
                        break;
                    default:
                        // Any position counts, also inside a typed word or at the end. The text
                        // holds no surrogate pairs, so the insertion cannot split one.
                        text.insert(int(rng.bounded(text.size() + 1)), QStringLiteral("ü"));
                        break;
                    }
                }
                // A typed word that a later edit changed is no longer one of the words typed.
                const QStringList kept = words(text);
                // For example, "a12x3" that became "a12üx3" is dropped from the list, as the merge
                // can no longer be expected to contain the original.
                typed.removeIf([&](const QString &w) { return !kept.contains(w); });
                return std::pair{text, typed};
            };
            const auto [a, typedA] = edit(QStringLiteral("a"));
            const auto [b, typedB] = edit(QStringLiteral("b"));
            // Each device passes its own text as the local one, so the arguments are swapped
            // between the two calls.
            const QString onA = text_merge::mergeLive(base, a, b).text;
            const QString onB = text_merge::mergeLive(base, b, a).text;
            QCOMPARE(onA, onB);
            const QStringList merged = words(onA);
            // Compared with whole words of the result, so a typed word glued to its neighbour
            // counts as lost too.
            for (const QString &w : typedA + typedB)
                QVERIFY2(merged.contains(w), qPrintable(QStringLiteral("%1 lost: base '%2', a '%3', b '%4', merged '%5'")
                                                            .arg(w, base, a, b, onA)));
        }
    }

    void largeNotes()
    {
        // 1 MB of lines, changed near the start here and near the end there.
        QStringList lines;
        for (int i = 0; i < 20000; ++i)
            lines << QStringLiteral("line %1 of the long note, with some words").arg(i);
        const QString base = lines.join(u'\n');
        // "both" is the expected text: the same lines with both changes made directly.
        QStringList local = lines, remote = lines, both = lines;
        local[10] = both[10] = QStringLiteral("changed here");
        remote[19990] = both[19990] = QStringLiteral("changed there");
        const TextMerge byLines = text_merge::mergeLines(base, local.join(u'\n'), remote.join(u'\n'));
        QVERIFY(!byLines.conflicted);
        QCOMPARE(byLines.text, both.join(u'\n'));
        const TextMerge live = text_merge::mergeLive(base, local.join(u'\n'), remote.join(u'\n'));
        QCOMPARE(live.text, both.join(u'\n'));
    }

    // The cursor is an index into the local text in UTF-16 units, and the expected one is an index
    // into the merged text. Each row checks where it moves when the other side's changes come in.
    void cursor_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<int>("merged_cursor");

        // Position 9 is right after "big". "oh " adds three units before it, so it moves to 12.
        QTest::newRow("text typed before the cursor")
            << QStringLiteral("hello world") << QStringLiteral("hello big world") << 9 << QStringLiteral("oh hello world")
            << QStringLiteral("oh hello big world") << 12;
        QTest::newRow("text typed after the cursor")
            << QStringLiteral("hello world") << QStringLiteral("hello big world") << 9 << QStringLiteral("hello world, bye")
            << QStringLiteral("hello big world, bye") << 9;
        // "small" goes in behind the cursor, which therefore stays; in the next row the other word
        // lands before it.
        QTest::newRow("the other's word sorts after mine") << QStringLiteral("hello world") << QStringLiteral("hello big world")
                                                           << 9 << QStringLiteral("hello small world")
                                                           << QStringLiteral("hello big small world") << 9;
        // Position 11 is right after "zebra". "apple " takes six units in front of it, which makes
        // 17.
        QTest::newRow("the other's word sorts before mine")
            << QStringLiteral("hello world") << QStringLiteral("hello zebra world") << 11 << QStringLiteral("hello apple world")
            << QStringLiteral("hello apple zebra world") << 17;
        // The cursor is at the end, 18. Losing "two " takes four units away, so it ends at 14,
        // again the end.
        QTest::newRow("text deleted before the cursor")
            << QStringLiteral("one two three") << QStringLiteral("one two three four") << 18 << QStringLiteral("one three")
            << QStringLiteral("one three four") << 14;
        QTest::newRow("nothing typed here") << QStringLiteral("abc def") << QStringLiteral("abc def") << 4
                                            << QStringLiteral("xy abc def") << QStringLiteral("xy abc def") << 7;
        // The letters arrive exactly at the cursor, and it stays in front of them: 2, not 4.
        QTest::newRow("letters typed there into the word before the cursor")
            << QStringLiteral("abc def") << QStringLiteral("abc def") << 2 << QStringLiteral("abxyc def")
            << QStringLiteral("abxyc def") << 2;
        // Position 11 is the end of the misspelt word. The cursor stays behind the replacement and
        // does not fall back to the start of the word.
        QTest::newRow("the word before the cursor replaced there")
            << QStringLiteral("hello wrold!") << QStringLiteral("hello wrold!") << 11 << QStringLiteral("hello world!")
            << QStringLiteral("hello world!") << 11;
        // Both typed a space and a word at the end: each keeps its space, so typing on at the cursor after
        // "alpha " never glues a word onto "bravo".
        QTest::newRow("a space typed before the other's word")
            << QStringLiteral("met.") << QStringLiteral("met. alpha ") << 11 << QStringLiteral("met. bravo")
            << QStringLiteral("met. alpha  bravo") << 11;
        // An emoji takes two units, so the local text is 6 long with the cursor at its end, and "😁
        // " in front moves it by 3 to 9.
        QTest::newRow("after an emoji") << QStringLiteral("a 😀") << QStringLiteral("a 😀 b") << 6 << QStringLiteral("😁 a 😀")
                                        << QStringLiteral("😁 a 😀 b") << 9;
    }

    void cursor()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(int, cursor);
        QFETCH(QString, remote);
        QFETCH(QString, merged);
        QFETCH(int, merged_cursor);
        const TextMerge m = text_merge::mergeLive(base, local, remote, cursor);
        QCOMPARE(m.text, merged);
        QCOMPARE(m.cursor, merged_cursor);
    }

    // Follows one SharedTexts through an exchange in which texts cross, repeat and arrive from
    // outside the live stream. The steps build on each other, so their order cannot change.
    void sharedTexts()
    {
        const QString o = QStringLiteral("one two three");
        SharedTexts shared(o);
        const QString mine = QStringLiteral("one two three four five");
        shared.sent(mine);
        // Texts crossed: the other side typed on from the old text, without the one sent here.
        const QString theirs = QStringLiteral("zero one two three");
        // Both the first text and the sent one are known by now. Measured against the sent one,
        // the missing "four five" would look like a deletion and the merge would drop those words.
        QCOMPARE(shared.baseFor(theirs), o);
        // The local text has gone on since it was sent, and " six" must survive too. The -1 stands
        // where the cursor goes, and true marks a text of the live stream.
        TextMerge m = shared.merge(theirs, mine + QStringLiteral(" six"), -1, true);
        QCOMPARE(m.text, QStringLiteral("zero one two three four five six"));
        QCOMPARE(shared.lastReceived(), theirs);
        // There, the text sent here merged into its own the same way; what it types on from that merges
        // against it: the word it deleted stays deleted, nothing comes twice.
        const QString next = QStringLiteral("zero one three four five, typed there");
        // Neither side sent this text as it is. It is the first text with both changes, "zero"
        // from there and "four five" from here, so it has to be kept as a base when the merge is
        // made.
        QCOMPARE(shared.baseFor(next), QStringLiteral("zero one two three four five"));
        // Against that base the other side deleted "two" and added ", typed there", while this
        // side added only "six". All three changes come through.
        m = shared.merge(next, m.text, -1, true);
        QCOMPARE(m.text, QStringLiteral("zero one three four five six, typed there"));
        QVERIFY(shared.knows(mine));
        QVERIFY(!shared.knows(QStringLiteral("never shared")));
        // The other side's text sent again brings nothing new.
        QCOMPARE(shared.merge(theirs, m.text, -1, true).text, m.text);
        // The repeated older text does not replace the newest one received.
        QCOMPARE(shared.lastReceived(), next);
        // A text from elsewhere (a save's answer) is one more base; the live stream's last text stays one.
        const QString saved = m.text + QStringLiteral(" and saved");
        // False marks a text from outside the live stream. It becomes known and can serve as a
        // base, but lastReceived() stays as it was.
        m = shared.merge(saved, m.text, -1, false);
        QCOMPARE(m.text, saved);
        QCOMPARE(shared.lastReceived(), next);
        QVERIFY(shared.knows(saved));
        // A text that continues the saved one is measured against it, so only " more" counts as
        // new.
        QCOMPARE(shared.baseFor(saved + QStringLiteral(" more")), saved);
    }

    // Each row gives two texts that differ although neither side has anything new for the other,
    // and the one text both must end with.
    void restingSidesSettle_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("settled");
        // One side holds every word of the other, so the fuller text wins and nothing comes twice.
        // The next row is the same with the sides exchanged.
        QTest::newRow("theirs has my words and more") << QStringLiteral("a b") << QStringLiteral("a x b") << QStringLiteral("a x b");
        QTest::newRow("mine has their words and more") << QStringLiteral("a x b") << QStringLiteral("a b") << QStringLiteral("a x b");
        // Neither side lacks a word, only the order differs, so the result must not double any.
        QTest::newRow("the same words in two orders") << QStringLiteral("b a") << QStringLiteral("a b") << QStringLiteral("a b");
        QTest::newRow("each has a word the other lacks")
            << QStringLiteral("start mine") << QStringLiteral("start theirs") << QStringLiteral("start mine theirs");
    }

    // Two editors that merged each other's texts into different ones and stopped typing: each holds the
    // other's text as shared already, so neither merges it again. Resting, they settle on one text with
    // every word of both.
    void restingSidesSettle()
    {
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(QString, settled);
        // Both sides begin with the same shared text, as two editors opening one note do.
        SharedTexts here(QStringLiteral("start")), there(QStringLiteral("start"));
        QString textHere = mine, textThere = theirs;
        // Each saw the other's text before (the reason neither merges it).
        here.merge(theirs, theirs, -1, false);
        // The result is thrown away; the call only makes the text known to that side.
        there.merge(mine, mine, -1, false);
        // Four ticks are the most the sides get. If they still differ then, the comparisons at the
        // end fail.
        for (int tick = 0; tick < 4 && textHere != textThere; ++tick) {
            // A tick on each side: the text goes over; what arrives is merged, or merged again while resting.
            here.sent(textHere);
            there.sent(textThere);
            // Copied before either side merges, so the texts cross. Without the copies, one side
            // would merge what the other had already merged in this tick, and the case would be
            // easier than the real one.
            const QString fromHere = textHere, fromThere = textThere;
            textThere = there.merge(fromHere, textThere, -1, true).text;
            textHere = here.merge(fromThere, textHere, -1, true).text;
            // Asked only after the normal merge. The last text that came in is merged again, so
            // the other side does not have to send anything more.
            if (here.isResting(textHere))
                textHere = here.merge(here.lastIncoming(), textHere, -1, true).text;
            if (there.isResting(textThere))
                textThere = there.merge(there.lastIncoming(), textThere, -1, true).text;
        }
        // Both sides are compared with the expected text, because agreeing on a text that lacks a
        // word would not be enough.
        QCOMPARE(textHere, settled);
        QCOMPARE(textThere, settled);
    }
};

// Only strings are merged here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestTextMerge)
#include "test_text_merge.moc"
