#pragma once

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcSpelling)

class Hunspell;

namespace tavrix {

// One Hunspell dictionary (an .aff/.dic pair) with the profile's own words (box "spelling_v1", one key per
// word) and a cache of the answers per word. Used from one thread; only the constructor may run on another.
class SpellChecker
{
public:
    static constexpr const char *kBox = "spelling_v1";

    // Loads the pair; isValid() is false when a file cannot be read.
    SpellChecker(const QString &affPath, const QString &dicPath);
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    bool isValid() const { return m_hunspell != nullptr; }
    // The script of the dictionary's letters (Script_Unknown when its .aff does not tell).
    QChar::Script script() const { return m_script; }

    // The folder of the system's dictionaries: TAVRIX_HUNSPELL_DIR, else /usr/share/hunspell.
    static QString systemFolder();
    // The dictionary base path (without .aff/.dic) of a language code of the application in `folder`:
    // "<code>_<COUNTRY>" or "<code>"; empty when there is none (ja, zh).
    static QString dictionaryFor(const QString &language, const QString &folder = systemFolder());

    // Reads the profile's own words from the store (the main thread). Store errors are logged.
    void loadPersonalWords();

    // True for a correct word, a word of the personal list and a word in another script than the
    // dictionary's (an Arabic word in an English note is not wrong).
    bool check(const QString &word);
    // Up to `limit` corrections, Hunspell's best first.
    QStringList suggest(const QString &word, int limit = 5);
    // Adds the word to the personal list (stored, so it is known after a restart) and to this dictionary.
    // Throws StoreError when the store cannot take it; the dictionary then does not know it either.
    void add(const QString &word);

    // Knows a word another checker added to the profile's list.
    void learn(const QString &word);

    // The profile's own words as stored (unreadable entries are skipped). Throws StoreError.
    static QSet<QString> personalWords();

private:
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    QChar::Script m_script = QChar::Script_Unknown;
    QSet<QString> m_personal;
    QHash<QString, bool> m_cache;
};

// Loads dictionaries off the main thread, one per language for the whole program.
class SpellDictionaries
{
public:
    // Calls `done` on the thread of `context` with the language's checker (null when there is no
    // dictionary). A loaded checker is handed over at once.
    static void load(const QString &language, QObject *context,
                     std::function<void(std::shared_ptr<SpellChecker>)> done);
    // Waits for the language's checker (tests, benchmarks).
    static std::shared_ptr<SpellChecker> loadNow(const QString &language);
    // Tells every loaded checker of a word added to the profile's list (the main thread).
    static void learn(const QString &word);
    // Forgets the loaded checkers (tests, another profile).
    static void reset();
};

namespace spelling {

// A word of a line to check: its place in the line.
struct WordSpan
{
    int start = 0;
    int length = 0;
    bool operator==(const WordSpan &) const = default;
};

// Whether a line opens or closes a fenced code block (``` or ~~~ after up to three spaces).
bool isFence(QStringView line);

// The words of one line of Markdown to check: runs of letters (with apostrophes between letters), but not
// inside code spans (`...`), URLs (scheme://..., www....), e-mail addresses, words with digits or
// underscores, nor an indented code line. Lines of a fenced code block are the caller's to skip.
QList<WordSpan> wordsOf(QStringView line);

// ---- The language of a note (notes carry none): guessed from a sample of its words.

// Fewer sample words than this: the text is too short to tell, the application's language is used.
constexpr int kGuessMinWords = 5;
// The application's languages whose dictionaries are in the Latin script.
const QStringList &latinLanguages();

// Up to `limit` words of two letters or more (as wordsOf finds them, outside code fences) from the
// start, the middle and the end of the text; a long note is not read whole.
QStringList sampleWords(QStringView text, int limit = 90);

// The language the sample's script alone settles: "ar" for Arabic, "ja" for kana, "zh" for Han without
// kana; "latin" when the dictionaries must decide; empty for any other script (or no letters).
QString languageOfScript(const QStringList &words);

// The language among `checkers` whose dictionary knows most of the words (words of another script than a
// dictionary's count as unknown to it). `fallback` when it knows as many as the best, when no
// dictionary knows any, or when the sample is too short.
QString bestLanguage(const QStringList &words, const QList<QPair<QString, SpellChecker *>> &checkers,
                     const QString &fallback);
// How many of the words the checker knows, in its own script.
int knownWords(const QStringList &words, SpellChecker &checker);

} // namespace spelling

} // namespace tavrix
