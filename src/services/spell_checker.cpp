/*
 * Checks words with Hunspell, picks the words out of Markdown lines and guesses a text's language.
 * SpellDictionaries keeps one shared checker per language, loaded on a pool thread or at once, and
 * remembers a missing dictionary as a null checker. For a guess, sampleWords collects words
 * through isFence and wordsOf, languageOfScript judges them by their letters, and bestLanguage
 * compares how many each checker knows. The mutex guards the map of checkers only; check and
 * suggest change or read a checker without a lock, so one checker must not be used from two
 * threads at once.
 */
#include "services/spell_checker.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <hunspell/hunspell.hxx>

#include <map>

Q_LOGGING_CATEGORY(lcSpelling, "tavrix.spelling")

namespace tavrix {

namespace {

// The script of the dictionary's letters: the first letter of its TRY line (the letters suggestions try).
QChar::Script scriptOf(const QString &affPath)
{
    QFile aff(affPath);
    if (!aff.open(QIODevice::ReadOnly))
        return QChar::Script_Unknown;
    while (!aff.atEnd()) {
        const QString line = QString::fromUtf8(aff.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("TRY")))
            continue;
        for (const QChar c : QStringView(line).mid(3))
            if (c.isLetter())
                return c.script();
        // Only the first TRY line counts. Without a letter there the script stays unknown, which
        // turns off the script tests in check and knownWords.
        break;
    }
    return QChar::Script_Unknown;
}

// The first letter decides for the whole word: "3D" is Latin, while "123" has no letter and gives
// Script_Unknown.
QChar::Script scriptOfWord(const QString &word)
{
    for (const QChar c : word)
        if (c.isLetter())
            return c.script();
    return QChar::Script_Unknown;
}

} // namespace

SpellChecker::SpellChecker(const QString &affPath, const QString &dicPath)
{
    // Without both files m_hunspell stays null: check then accepts every word, and suggest offers
    // none.
    if (!QFileInfo(affPath).isReadable() || !QFileInfo(dicPath).isReadable()) {
        qCWarning(lcSpelling).noquote() << "[SpellChecker] no dictionary at" << affPath << dicPath;
        return;
    }
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
    // Decides how check, suggest and add turn a word into the bytes Hunspell compares with its
    // dictionary.
    m_utf8 = QByteArray(m_hunspell->get_dict_encoding().c_str()).compare("UTF-8", Qt::CaseInsensitive) == 0;
    m_script = scriptOf(affPath);
}

SpellChecker::~SpellChecker() = default;

QString SpellChecker::systemFolder()
{
    // An unset variable and an empty one both lead to the standard folder.
    const QString configured = qEnvironmentVariable("TAVRIX_HUNSPELL_DIR");
    return configured.isEmpty() ? QStringLiteral("/usr/share/hunspell") : configured;
}

// Returns the path without its suffix, or an empty string when no candidate has both an .aff and a
// .dic file.
QString SpellChecker::dictionaryFor(const QString &language, const QString &folder)
{
    if (language.isEmpty())
        return {};
    // Only the language part is used. "tr" tries tr_TR and then tr; "en" tries en_EN, en and
    // en_US, and the first complete pair wins.
    const QString code = language.section(QLatin1Char('_'), 0, 0).toLower();
    for (const QString &name : {code + QLatin1Char('_') + code.toUpper(), code,
                                // English: the United States' dictionary (Debian's hunspell-en-us).
                                code == QLatin1String("en") ? QStringLiteral("en_US") : QString()}) {
        if (name.isEmpty())
            continue;
        const QString base = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(base + QLatin1String(".aff")) && QFileInfo::exists(base + QLatin1String(".dic")))
            return base;
    }
    return {};
}

QSet<QString> SpellChecker::personalWords()
{
    StoreBootstrap::ensureInitialized();
    QSet<QString> words;
    // The word itself is the key in the box; the stored value is not read.
    for (const auto &[key, value] : Store::instance().readBox(QString::fromLatin1(kBox)))
        if (!key.isEmpty())
            words.insert(key);
    return words;
}

// If the store cannot be read, the words and cached verdicts already held stay in use.
void SpellChecker::loadPersonalWords()
{
    try {
        m_personal = personalWords();
    } catch (const StoreError &e) {
        qCWarning(lcSpelling).noquote() << "[SpellChecker] personal words not read:" << e.message();
        return;
    }
    // A word judged wrong earlier may be a personal word now, so the old verdicts have to go.
    m_cache.clear();
}

bool SpellChecker::check(const QString &word)
{
    // No dictionary means no complaint: everything counts as correct rather than as misspelt.
    if (!m_hunspell || word.isEmpty())
        return true;
    const auto cached = m_cache.constFind(word);
    if (cached != m_cache.constEnd())
        return *cached;
    bool ok = m_personal.contains(word);
    // A dictionary cannot judge another script, so a Cyrillic word passes a Latin one. So does
    // "123", whose script is unknown. knownWords has to allow for this.
    if (!ok && m_script != QChar::Script_Unknown && scriptOfWord(word) != m_script)
        ok = true;
    if (!ok) {
        // Hunspell knows the typographic apostrophe only in some dictionaries.
        QString plain = word;
        plain.replace(QChar(0x2019), QLatin1Char('\''));
        ok = m_hunspell->spell(m_utf8 ? plain.toStdString() : plain.toLatin1().toStdString());
    }
    // The cache stays small whatever is typed.
    if (m_cache.size() > 50000)
        m_cache.clear();
    // Stored under the word as typed, not the form with the plain apostrophe, because the lookup
    // above uses the typed form.
    m_cache.insert(word, ok);
    return ok;
}

QStringList SpellChecker::suggest(const QString &word, int limit)
{
    QStringList out;
    if (!m_hunspell || word.isEmpty())
        return out;
    for (const std::string &s : m_hunspell->suggest(m_utf8 ? word.toStdString() : word.toLatin1().toStdString())) {
        // The limit shortens the list but not the search, since Hunspell has already worked out
        // all its suggestions.
        if (out.size() >= limit)
            break;
        out.append(m_utf8 ? QString::fromStdString(s) : QString::fromLatin1(s.data(), qsizetype(s.size())));
    }
    return out;
}

void SpellChecker::add(const QString &word)
{
    if (word.isEmpty())
        return;
    StoreBootstrap::ensureInitialized();
    // Written to the store first: if that throws, the checker's words in memory have not changed.
    Store::instance().write(QString::fromLatin1(kBox), word, true);
    m_personal.insert(word);
    // Replaces a verdict of "wrong" that check may have cached before the word was added.
    m_cache.insert(word, true);
    if (m_hunspell)
        m_hunspell->add(m_utf8 ? word.toStdString() : word.toLatin1().toStdString());
}

// Takes in a word that was added elsewhere. It changes memory only and does not write the store; a
// checker that already has the word returns at once.
void SpellChecker::learn(const QString &word)
{
    if (word.isEmpty() || m_personal.contains(word))
        return;
    m_personal.insert(word);
    m_cache.insert(word, true);
}

// ---- SpellDictionaries

namespace {

struct Loaded
{
    QMutex mutex;
    std::map<QString, std::shared_ptr<SpellChecker>> checkers;  // a null checker: no dictionary
};

Loaded &loaded()
{
    // Built at first use; C++ makes sure that happens once even when several threads arrive
    // together.
    static Loaded l;
    return l;
}

// Reads the files without holding the mutex, so a slow dictionary does not block the users of
// those already loaded.
std::shared_ptr<SpellChecker> loadChecker(const QString &language)
{
    const QString base = SpellChecker::dictionaryFor(language);
    if (base.isEmpty())
        return nullptr;
    auto checker = std::make_shared<SpellChecker>(base + QLatin1String(".aff"), base + QLatin1String(".dic"));
    return checker->isValid() ? checker : nullptr;
}

std::shared_ptr<SpellChecker> remember(const QString &language, std::shared_ptr<SpellChecker> checker, bool *first)
{
    QMutexLocker lock(&loaded().mutex);
    // emplace keeps an existing entry. When two loads of one language overlap, the later checker
    // is dropped, both callers get the earlier one, and first is true for one of them alone.
    const auto [it, inserted] = loaded().checkers.emplace(language, std::move(checker));
    *first = inserted;
    return it->second;
}

} // namespace

// For a language already looked up, done runs before this returns; otherwise it runs later in
// context's thread. Callers must cope with both, and with a null checker.
void SpellDictionaries::load(const QString &language, QObject *context,
                             std::function<void(std::shared_ptr<SpellChecker>)> done)
{
    {
        QMutexLocker lock(&loaded().mutex);
        const auto it = loaded().checkers.find(language);
        if (it != loaded().checkers.end()) {
            const auto checker = it->second;
            // Released before done runs: the mutex is not recursive, so a callback that loads or
            // learns would otherwise lock up.
            lock.unlock();
            done(checker);
            return;
        }
    }
    QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start([language, target, done = std::move(done)] {
        // The slow reading happens here on the pool thread; entering the checker in the map and
        // reading personal words wait for the queued call below.
        auto checker = loadChecker(language);
        if (!target)
            return;
        QMetaObject::invokeMethod(target.data(), [language, checker, target, done] {
            bool first = false;
            auto kept = remember(language, checker, &first);
            // The personal words are read on the store's thread, once per checker.
            if (first && kept)
                kept->loadPersonalWords();
            if (target)
                done(kept);
        }, Qt::QueuedConnection);
    });
}

// Does the same as load but blocks the caller while the dictionary is read.
std::shared_ptr<SpellChecker> SpellDictionaries::loadNow(const QString &language)
{
    {
        QMutexLocker lock(&loaded().mutex);
        const auto it = loaded().checkers.find(language);
        if (it != loaded().checkers.end())
            return it->second;
    }
    // The lock has been released by now, so another thread may have entered this language
    // meanwhile; remember settles which checker stays.
    bool first = false;
    auto kept = remember(language, loadChecker(language), &first);
    if (first && kept)
        kept->loadPersonalWords();
    return kept;
}

// Passes a word to every loaded checker, so one added through a single language is accepted in the
// others too.
void SpellDictionaries::learn(const QString &word)
{
    QMutexLocker lock(&loaded().mutex);
    for (const auto &[language, checker] : loaded().checkers)
        if (checker)
            checker->learn(word);
}

void SpellDictionaries::reset()
{
    QMutexLocker lock(&loaded().mutex);
    // Checkers still held by callers live on through their shared pointers. The next load reads
    // the files again, also for languages that had no dictionary.
    loaded().checkers.clear();
}

// ---- Words of a line

namespace spelling {

namespace {

// Marks count as part of a word, so a letter followed by a separate combining accent is not split.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }
bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

// Where a URL or e-mail address starts in the space-free chunk [from, to) of the line, or -1.
qsizetype addressStart(QStringView line, qsizetype from, qsizetype to)
{
    const QStringView chunk = line.mid(from, to - from);
    if (chunk.contains(u'@'))
        return from;
    qsizetype at = chunk.indexOf(u"://");
    if (at > 0) {
        while (at > 0 && chunk[at - 1].isLetter())
            --at;
        return from + at;
    }
    at = chunk.indexOf(u"www.", 0, Qt::CaseInsensitive);
    if (at >= 0 && (at == 0 || !chunk[at - 1].isLetterOrNumber()))
        return from + at;
    at = chunk.indexOf(u"mailto:", 0, Qt::CaseInsensitive);
    return at >= 0 ? from + at : -1;
}

} // namespace

// Up to three leading spaces are allowed; with a fourth, Markdown takes the line for indented
// code.
bool isFence(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    const QStringView rest = line.mid(i);
    return rest.startsWith(u"```") || rest.startsWith(u"~~~");
}

// Scans the line once from left to right and returns the words worth checking as positions in that
// line. Code, addresses, and words with digits or inner underscores are passed over. The index
// only moves forward, and chunkEnd and skipFrom always describe the chunk it is in.
QList<WordSpan> wordsOf(QStringView line)
{
    QList<WordSpan> words;
    // An indented code line (four spaces or a tab), unless it is a nested list item.
    if (line.startsWith(u'\t') || line.startsWith(u"    ")) {
        const QStringView rest = line.trimmed();
        const bool listItem = rest.startsWith(u"- ") || rest.startsWith(u"* ") || rest.startsWith(u"+ ")
            || (!rest.isEmpty() && rest[0].isDigit() && (rest.contains(u". ") || rest.contains(u") ")));
        if (!listItem)
            return words;
    }
    const qsizetype n = line.size();
    qsizetype i = 0;
    qsizetype chunkEnd = -1;    // end of the current space-free chunk
    qsizetype skipFrom = n;     // a URL of that chunk starts here
    while (i < n) {
        const QChar c = line[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A new chunk begins, so its end and any address in it are found once, not for every
        // character.
        if (i >= chunkEnd) {
            chunkEnd = i;
            while (chunkEnd < n && !line[chunkEnd].isSpace())
                ++chunkEnd;
            const qsizetype at = addressStart(line, i, chunkEnd);
            skipFrom = at < 0 ? n : at;
        }
        if (i >= skipFrom) {
            // From its start to the next space everything belongs to the address.
            i = chunkEnd;
            continue;
        }
        if (c == u'`') {
            qsizetype run = i;
            while (run < n && line[run] == u'`')
                ++run;
            const QStringView ticks = line.mid(i, run - i);
            // A code span closes with the same run of backticks. In "`int x` foo" the closing one
            // is at 6, the scan goes on at 7, and only foo is reported. Without a closing run the
            // ticks are skipped and the text after them is read as words.
            const qsizetype close = line.indexOf(ticks, run);
            if (close < 0) {
                i = run;
                continue;
            }
            i = close + ticks.size();
            chunkEnd = -1;  // the span may hold spaces: find the chunk again
            continue;
        }
        if (!isWordChar(c)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // Cleared by a digit or an inner underscore. The word is still read to its end, so that no
        // part of it is reported on its own.
        bool plain = true;
        while (i < n) {
            const QChar w = line[i];
            if (isWordChar(w)) {
                if (w.isDigit())
                    plain = false;
                ++i;
            } else if (w == u'_' && i + 1 < n && isWordChar(line[i + 1])) {
                plain = false;  // snake_case; a leading or trailing one is emphasis
                ++i;
            } else if (isApostrophe(w) && i + 1 < n && line[i + 1].isLetter() && i > start) {
                ++i;
            } else {
                break;
            }
        }
        // The part of a word before a URL that follows it without a space is still a word.
        const qsizetype end = std::min(i, skipFrom);
        if (plain && end > start)
            words.append({int(start), int(end - start)});
    }
    return words;
}

const QStringList &latinLanguages()
{
    static const QStringList codes{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                   QStringLiteral("fr"), QStringLiteral("tr")};
    return codes;
}

// Collects up to limit words for guessing the language, from the start, middle and end of a long
// text, so that a foreign opening does not decide alone.
QStringList sampleWords(QStringView text, int limit)
{
    // Three windows of the text, each starting at a line; a short text is one window.
    constexpr qsizetype kWindow = 2000;
    QList<qsizetype> starts{0};
    // A text of 10,000 characters is read from 0, 5,000 and 8,000; one of up to 6,000 is read
    // whole.
    if (text.size() > 3 * kWindow)
        starts << text.size() / 2 << text.size() - kWindow;
    QStringList words;
    for (int w = 0; w < starts.size(); ++w) {
        qsizetype from = starts[w];
        if (from > 0) {
            // At the next line, or the next word of a long line.
            qsizetype next = text.indexOf(u'\n', from);
            if (next < 0 || next - from > kWindow / 2)
                next = text.indexOf(u' ', from);
            from = next < 0 ? text.size() : next + 1;
        }
        const qsizetype to = starts.size() == 1 ? text.size() : std::min(text.size(), from + kWindow);
        // The quota is cumulative: a limit of 100 gives 33, 66 and 100. Words that one window
        // could not supply are made up by the next.
        const qsizetype quota = qsizetype(limit) * (w + 1) / starts.size();
        bool inFence = false;
        while (from < to && words.size() < quota) {
            qsizetype eol = text.indexOf(u'\n', from);
            if (eol < 0 || eol > to)
                eol = to;
            const QStringView line = text.mid(from, eol - from);
            from = eol + 1;
            if (isFence(line)) {
                inFence = !inFence;
                continue;
            }
            if (inFence)
                continue;
            for (const WordSpan &span : wordsOf(line)) {
                // Single letters are left out of the sample.
                if (span.length < 2)
                    continue;
                words.append(line.mid(span.start, span.length).toString());
                if (words.size() >= quota)
                    break;
            }
        }
    }
    return words;
}

QString languageOfScript(const QStringList &words)
{
    int latin = 0, arabic = 0, kana = 0, han = 0, other = 0;
    for (const QString &word : words) {
        for (const QChar c : word) {
            if (!c.isLetter())
                continue;
            switch (c.script()) {
            case QChar::Script_Latin: ++latin; break;
            case QChar::Script_Arabic: ++arabic; break;
            case QChar::Script_Hiragana:
            case QChar::Script_Katakana: ++kana; break;
            case QChar::Script_Han: ++han; break;
            default: ++other; break;
            }
        }
    }
    // Letters are counted, not words. Kana and Han are added together because Japanese mixes them.
    const int most = std::max({latin, arabic, kana + han, other});
    if (most == 0)
        return {};
    // Latin letters alone do not single out a language, so the answer is this word and not a
    // language code. Latin also wins a tie, being tested first.
    if (most == latin)
        return QStringLiteral("latin");
    if (most == arabic)
        return QStringLiteral("ar");
    // A single kana settles it: ten Han letters and one kana give "ja", Han letters alone give
    // "zh".
    if (most == kana + han)
        return kana > 0 ? QStringLiteral("ja") : QStringLiteral("zh");
    return {};
}

// The script is compared before check, which accepts words of a foreign script; they would
// otherwise count as known in each dictionary that cannot judge them.
int knownWords(const QStringList &words, SpellChecker &checker)
{
    int known = 0;
    for (const QString &word : words)
        if ((checker.script() == QChar::Script_Unknown || scriptOfWord(word) == checker.script())
            && checker.check(word))
            ++known;
    return known;
}

QString bestLanguage(const QStringList &words, const QList<QPair<QString, SpellChecker *>> &checkers,
                     const QString &fallback)
{
    // Too few words would make the scores a matter of chance.
    if (words.size() < kGuessMinWords)
        return fallback;
    QString best;
    int bestScore = 0, fallbackScore = -1;
    for (const auto &[language, checker] : checkers) {
        if (!checker || !checker->isValid())
            continue;
        const int score = knownWords(words, *checker);
        if (language == fallback)
            fallbackScore = score;
        // Strictly greater, so the earlier checker wins a tie and a language that knows no word is
        // never chosen.
        if (score > bestScore) {
            bestScore = score;
            best = language;
        }
    }
    // The fallback also wins a tie: at 40 known words each, it stays. If it had no valid checker
    // its score is still -1, and any language with a known word beats it.
    return best.isEmpty() || fallbackScore >= bestScore ? fallback : best;
}

} // namespace spelling

} // namespace tavrix
