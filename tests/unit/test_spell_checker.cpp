/*
 * Runs the spell checker against tiny dictionaries written to a temporary directory, so the
 * results do not depend on what is installed. The flow under test goes from text to words
 * (wordsOf, sampleWords), from words to a language (languageOfScript, bestLanguage), and from a
 * language to dictionary files and a checker (dictionaryFor, loadNow). Personal words live in the
 * profile's store, so the tests about them also set up a TempProfile. A checker sees stored
 * personal words only after loadPersonalWords(), and SpellDictionaries::learn() brings a new word
 * to checkers that are already loaded.
 */
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "services/spell_checker.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;

namespace {

// A small dictionary: "<dir>/<name>.aff" and ".dic".
void writeDictionary(const QString &dir, const QString &name, const QStringList &words)
{
    // Both QFile objects close when the function returns, so the text is on disk before a checker
    // opens the pair.
    QFile aff(dir + u'/' + name + u".aff"_qs);
    QVERIFY(aff.open(QIODevice::WriteOnly));
    aff.write("SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n");
    QFile dic(dir + u'/' + name + u".dic"_qs);
    QVERIFY(dic.open(QIODevice::WriteOnly));
    // A Hunspell .dic file starts with the number of entries, then has one word per line.
    dic.write(QByteArray::number(words.size()) + '\n' + words.join(u'\n').toUtf8() + '\n');
}

// The .aff text above defines no affix rules, so "notes" needs its own entry beside "note".
// "don't" has the straight apostrophe here, and "Straße" brings in a letter outside ASCII.
const QStringList kWords{u"hello"_qs, u"world"_qs, u"note"_qs, u"notes"_qs, u"spelling"_qs, u"don't"_qs,
                         u"Straße"_qs, u"word"_qs};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data runs first and fills the table
// of the slot named like it without the suffix, which then runs once per row.
class TestSpellChecker : public QObject
{
    Q_OBJECT

private slots:
    // Covers what counts as the same word: "hello" in the dictionary also admits "Hello" and
    // "HELLO", and the typographic apostrophe U+2019 matches the straight one in "don't".
    void checksWordsOfTheDictionary()
    {
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, kWords);
        SpellChecker checker(dir.path() + u"/en_US.aff"_qs, dir.path() + u"/en_US.dic"_qs);
        QVERIFY(checker.isValid());
        for (const QString &w : {u"hello"_qs, u"Hello"_qs, u"HELLO"_qs, u"notes"_qs, u"don't"_qs,
                                 u"don\u2019t"_qs, u"Straße"_qs})
            QVERIFY2(checker.check(w), qPrintable(w));
        // Mixed case as in "hELLo" is refused although the letters are right, and "Strase" does
        // not pass for "Straße".
        for (const QString &w : {u"helo"_qs, u"wrld"_qs, u"Strase"_qs, u"hELLo"_qs})
            QVERIFY2(!checker.check(w), qPrintable(w));
        // A word in another script than the dictionary's is not marked.
        QVERIFY(checker.check(u"مرحبا"_qs));
        QVERIFY(checker.check(u"日本語"_qs));
        // Asked twice (the cache): the same answers.
        QVERIFY(!checker.check(u"helo"_qs));
        QVERIFY(checker.check(u"hello"_qs));
    }

    void suggestsCorrections()
    {
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, kWords);
        SpellChecker checker(dir.path() + u"/en_US.aff"_qs, dir.path() + u"/en_US.dic"_qs);
        const QStringList helo = checker.suggest(u"helo"_qs);
        // The order matters here: the best correction has to come first, not just be in the list.
        QVERIFY2(!helo.isEmpty() && helo.first() == u"hello"_qs, qPrintable(helo.join(u',')));
        QVERIFY(checker.suggest(u"Strase"_qs).contains(u"Straße"_qs));
        QVERIFY(checker.suggest(u"wordl"_qs).contains(u"world"_qs));
        // "notez" is one edit away from both "note" and "notes", so the limit of 1 has something
        // to cut.
        QVERIFY(checker.suggest(u"notez"_qs, 1).size() == 1);
        QVERIFY(checker.suggest(u"xqzv"_qs).isEmpty());
    }

    // Without its files a checker is invalid but still usable: it accepts the misspelling "helo"
    // and suggests nothing, so a missing dictionary does not mark a text as wrong.
    void missingDictionaryMarksNothing()
    {
        QTemporaryDir dir;
        SpellChecker checker(dir.path() + u"/xx.aff"_qs, dir.path() + u"/xx.dic"_qs);
        QVERIFY(!checker.isValid());
        QVERIFY(checker.check(u"helo"_qs));
        QVERIFY(checker.suggest(u"helo"_qs).isEmpty());
    }

    // dictionaryFor() returns the common path of a pair, without suffix. A bare language code
    // finds a regional name ("en" gives en_US) or the plain one ("fr"). A half pair, an unknown
    // language and an empty code give an empty string.
    void dictionaryOfALanguage()
    {
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, kWords);
        writeDictionary(dir.path(), u"de_DE"_qs, kWords);
        writeDictionary(dir.path(), u"fr"_qs, kWords);
        writeDictionary(dir.path(), u"tr_TR"_qs, kWords);
        QFile::remove(dir.path() + u"/tr_TR.dic"_qs);  // half a pair is none
        const QString d = dir.path();
        QCOMPARE(SpellChecker::dictionaryFor(u"en"_qs, d), d + u"/en_US"_qs);
        QCOMPARE(SpellChecker::dictionaryFor(u"de"_qs, d), d + u"/de_DE"_qs);
        QCOMPARE(SpellChecker::dictionaryFor(u"fr"_qs, d), d + u"/fr"_qs);
        QCOMPARE(SpellChecker::dictionaryFor(u"tr"_qs, d), QString());
        QCOMPARE(SpellChecker::dictionaryFor(u"ja"_qs, d), QString());
        QCOMPARE(SpellChecker::dictionaryFor(QString(), d), QString());
    }

    void personalWordsSurviveARestart()
    {
        test::TempProfile profile;
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, kWords);
        const QString aff = dir.path() + u"/en_US.aff"_qs, dic = dir.path() + u"/en_US.dic"_qs;
        {
            SpellChecker checker(aff, dic);
            checker.loadPersonalWords();
            // Asking before add() matters: the refusal given here must not be remembered once the
            // word is added.
            QVERIFY(!checker.check(u"Tavrix"_qs));
            checker.add(u"Tavrix"_qs);
            QVERIFY(checker.check(u"Tavrix"_qs));
            QVERIFY(!checker.check(u"Tavrixx"_qs));
        }
        StoreBootstrap::reset();  // the program ends; the next one opens the store again
        SpellChecker later(aff, dic);
        QVERIFY(!later.check(u"Tavrix"_qs));  // not read yet
        later.loadPersonalWords();
        QVERIFY(later.check(u"Tavrix"_qs));
        // The static call returns the profile's list without a checker, and the list holds just
        // the one word added.
        QCOMPARE(SpellChecker::personalWords(), QSet<QString>{u"Tavrix"_qs});
    }

    // A failed add() must leave the checker unchanged: the word that could not be stored stays
    // unknown, instead of passing until the program ends.
    void addFailsWhenTheStoreCannotWrite()
    {
        test::TempProfile profile;
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, kWords);
        SpellChecker checker(dir.path() + u"/en_US.aff"_qs, dir.path() + u"/en_US.dic"_qs);
        StoreBootstrap::ensureInitialized();
        Store::instance().close();  // every later write fails
        QVERIFY_THROWS_EXCEPTION(StoreError, checker.add(u"Tavrix"_qs));
        QVERIFY(!checker.check(u"Tavrix"_qs));
    }

    void wordsOfALine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        const auto row = [](const char *name, const QString &line, const QStringList &words) {
            QTest::newRow(name) << line << words;
        };
        row("plain", u"Hello wrld, here!"_qs, {u"Hello"_qs, u"wrld"_qs, u"here"_qs});
        // The target "#x" is not a web address, so its "x" counts as a word, unlike the targets in
        // the "link url" row.
        row("markdown marks", u"# **Bold** _it_ - [link](#x)"_qs, {u"Bold"_qs, u"it"_qs, u"link"_qs, u"x"_qs});
        // An apostrophe of either kind belongs to the word between letters, but not at its edges,
        // where it is a quote mark.
        row("apostrophes", u"don't l\u2019homme 'quoted'"_qs, {u"don't"_qs, u"l\u2019homme"_qs, u"quoted"_qs});
        row("hyphen splits", u"well-known"_qs, {u"well"_qs, u"known"_qs});
        // A digit or an inner underscore drops the whole run, so "abc123" does not leave "abc".
        // Leading underscores are only stripped: "__init" gives "init".
        row("digits and underscores", u"abc123 3rd snake_case 2024 ok __init"_qs, {u"ok"_qs, u"init"_qs});
        row("code span", u"run `foo barr` now"_qs, {u"run"_qs, u"now"_qs});
        // A span opened by two ticks ends only at two ticks, so the single one after "x" does not
        // close it.
        row("double code span", u"a ``x ` y`` b"_qs, {u"a"_qs, u"b"_qs});
        // A tick without a partner opens no span and merely separates words.
        row("unclosed tick", u"it`s fine"_qs, {u"it"_qs, u"s"_qs, u"fine"_qs});
        row("url", u"see https://exmple.org/pth?q=wrd now"_qs, {u"see"_qs, u"now"_qs});
        row("link url", u"[docs](https://exmple.org) and www.exmple.com"_qs, {u"docs"_qs, u"and"_qs});
        row("email", u"mail me@exmple.org or mailto:x@y.z"_qs, {u"mail"_qs, u"or"_qs});
        row("indented code", u"    int mian() {}"_qs, {});
        row("tab code", u"\tfoo barr"_qs, {});
        // The same four spaces as in the "indented code" row, but the list marker makes the line
        // text again.
        row("nested list item", u"    - nestd item"_qs, {u"nestd"_qs, u"item"_qs});
        row("arabic", u"مرحبا بالعالم"_qs, {u"مرحبا"_qs, u"بالعالم"_qs});
        // The combining accent U+0301 stays part of the word instead of ending it after "Cafe".
        row("marks", u"Cafe\u0301 ok"_qs, {u"Cafe\u0301"_qs, u"ok"_qs});
        row("empty", QString(), {});
    }

    void wordsOfALine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QStringList found;
        // wordsOf() returns positions, not strings. Start and length count QString's UTF-16 units,
        // so they can be passed directly to mid().
        for (const auto &w : spelling::wordsOf(line))
            found.append(line.mid(w.start, w.length));
        QCOMPARE(found, words);
    }

    // The script settles Arabic, Japanese and Chinese; Latin is left to the dictionaries.
    void languageOfTheScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::newRow("latin") << u"the note is here and there"_qs << u"latin"_qs;
        QTest::newRow("arabic") << u"هذه ملاحظة عن الاجتماع غدا في المكتب"_qs << u"ar"_qs;
        // Kana decides for Japanese even though the text also has Han characters, which alone give
        // "zh" in the next row.
        QTest::newRow("japanese: kana with kanji") << u"明日の会議について メモを書きました"_qs << u"ja"_qs;
        QTest::newRow("chinese: han only") << u"明天的会议 我写了一条笔记"_qs << u"zh"_qs;
        QTest::newRow("arabic with an english name") << u"اجتماع مع Anna غدا في المكتب الرئيسي"_qs << u"ar"_qs;
        // A script that is not settled here gives an empty string, the same answer as a text
        // without letters.
        QTest::newRow("cyrillic") << u"это заметка о встрече завтра"_qs << QString();
        QTest::newRow("no letters") << u"123 456 --- ```"_qs << QString();
    }

    void languageOfTheScript()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QCOMPARE(spelling::languageOfScript(spelling::sampleWords(text)), language);
    }

    // The sample: words of two letters or more outside fences, from the start, the middle and the end of a
    // long text, never more than asked.
    void sampleOfAText()
    {
        // "a" and "I" are too short, "code inside" lies in a fence and "here" in a code span,
        // which leaves three words.
        QCOMPARE(spelling::sampleWords(u"a note\n```\ncode inside\n```\nis `here` I see"_qs),
                 (QStringList{u"note"_qs, u"is"_qs, u"see"_qs}));
        // The three blocks have 12000, 14000 and 8000 characters, so the start, middle and end of
        // the text each fall in a different block. A limit of 30 then gives ten words from each.
        QString text = u"start "_qs.repeated(2000) + u"\n"_qs + u"middle "_qs.repeated(2000) + u"\n"_qs
                       + u"end "_qs.repeated(2000);
        const QStringList words = spelling::sampleWords(text, 30);
        QCOMPARE(words.size(), 30);
        QCOMPARE(words.count(u"start"_qs), 10);
        QCOMPARE(words.count(u"middle"_qs), 10);
        QCOMPARE(words.count(u"end"_qs), 10);
        // A long text of one language in its windows: the quota is filled from what follows.
        QCOMPARE(spelling::sampleWords(u"x"_qs.repeated(7000) + u" note"_qs.repeated(100), 20).size(), 20);
    }

    // The dictionary knowing most words wins; the fallback on a tie, when none knows any, or on a short
    // sample; a word in another script than a dictionary's is unknown to it.
    void bestLanguageOfASample()
    {
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, {u"the"_qs, u"note"_qs, u"is"_qs, u"here"_qs, u"and"_qs});
        writeDictionary(dir.path(), u"de_DE"_qs, {u"die"_qs, u"Notiz"_qs, u"ist"_qs, u"hier"_qs, u"und"_qs});
        // Written by hand because writeDictionary() always puts Latin letters in the TRY line.
        QFile arAff(dir.path() + u"/ar.aff"_qs);
        QVERIFY(arAff.open(QIODevice::WriteOnly));
        arAff.write("SET UTF-8\nTRY اأبتثجحخدذرزسشصضطظعغفقكلمنهوي\n");
        // Closed explicitly, as the file object lives to the end of the test and its text could
        // otherwise still be buffered when the checker reads it.
        arAff.close();
        QFile arDic(dir.path() + u"/ar.dic"_qs);
        QVERIFY(arDic.open(QIODevice::WriteOnly));
        arDic.write("1\nملاحظة\n");
        arDic.close();
        SpellChecker en(dir.path() + u"/en_US.aff"_qs, dir.path() + u"/en_US.dic"_qs);
        SpellChecker de(dir.path() + u"/de_DE.aff"_qs, dir.path() + u"/de_DE.dic"_qs);
        SpellChecker ar(dir.path() + u"/ar.aff"_qs, dir.path() + u"/ar.dic"_qs);
        const QList<QPair<QString, SpellChecker *>> checkers{{u"en"_qs, &en}, {u"de"_qs, &de}, {u"ar"_qs, &ar}};
        const auto best = [&](const QString &text, const QString &fallback) {
            return spelling::bestLanguage(spelling::sampleWords(text), checkers, fallback);
        };
        // English knows six of the seven words and German none, so the result differs from the
        // fallback.
        QCOMPARE(best(u"the note is here and the wrng"_qs, u"de"_qs), u"en"_qs);
        QCOMPARE(best(u"die Notiz ist hier und die Fehlr"_qs, u"en"_qs), u"de"_qs);
        QCOMPARE(best(u"the note is hier und die"_qs, u"de"_qs), u"de"_qs);  // three each: a tie
        // The same tie with the other fallback: the fallback decides, not the order of the
        // checkers.
        QCOMPARE(best(u"the note is hier und die"_qs, u"en"_qs), u"en"_qs);
        QCOMPARE(best(u"xqz blorf gnarp wibble zzt"_qs, u"fr"_qs), u"fr"_qs);  // none knows any
        QCOMPARE(best(u"the note is here"_qs, u"de"_qs), u"de"_qs);  // too short
        // Arabic words are not known to the English dictionary, though check() lets them pass.
        QVERIFY(en.check(u"مرحبا"_qs));
        // Arabic knows five words and English one. If passing check() counted, English would have
        // all six, no checker could beat it, and the answer would be "en".
        QCOMPARE(best(u"ملاحظة ملاحظة ملاحظة ملاحظة ملاحظة the"_qs, u"en"_qs), u"ar"_qs);
    }

    // A word added through one checker is known to the other loaded ones (the list is the profile's).
    void anAddedWordIsKnownInEveryLanguage()
    {
        test::TempProfile profile;
        QTemporaryDir dir;
        writeDictionary(dir.path(), u"en_US"_qs, kWords);
        writeDictionary(dir.path(), u"de_DE"_qs, kWords);
        // The variable belongs to the whole process, so it is removed again at the end, and the
        // loaded dictionaries are reset on both sides.
        qputenv("TAVRIX_HUNSPELL_DIR", QFile::encodeName(dir.path()));
        SpellDictionaries::reset();
        const auto en = SpellDictionaries::loadNow(u"en"_qs);
        const auto de = SpellDictionaries::loadNow(u"de"_qs);
        QVERIFY(en && de);
        QVERIFY(!de->check(u"Tavrix"_qs));  // its answer cached
        en->add(u"Tavrix"_qs);
        // add() is called on the English checker alone; learn() carries the word to the German one
        // and must override the refusal that one has cached.
        SpellDictionaries::learn(u"Tavrix"_qs);
        QVERIFY(en->check(u"Tavrix"_qs));
        QVERIFY(de->check(u"Tavrix"_qs));
        SpellDictionaries::reset();
        qunsetenv("TAVRIX_HUNSPELL_DIR");
    }

    // A fence is at least three ticks or tildes, with an optional language name after them. Three
    // leading spaces are allowed; four make it indented code, and text before the ticks makes it
    // no fence.
    void fences()
    {
        QVERIFY(spelling::isFence(u"```"_qs));
        QVERIFY(spelling::isFence(u"   ```cpp"_qs));
        QVERIFY(spelling::isFence(u"~~~"_qs));
        QVERIFY(!spelling::isFence(u"    ```"_qs));
        QVERIFY(!spelling::isFence(u"text ```"_qs));
    }
};

// Starts the tests without a GUI application. The .moc include is needed because a Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSpellChecker)
#include "test_spell_checker.moc"
