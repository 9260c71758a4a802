#include "ui/editor/spell_highlighter.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "ui/settings/settings_model.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tavrix {

namespace {
// The block state of a line inside a fenced code block.
constexpr int kInFence = 1;
} // namespace

SpellingHighlighter::SpellingHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document), m_format(misspeltFormat())
{
}

QTextCharFormat SpellingHighlighter::misspeltFormat()
{
    // Qt Quick's text nodes draw a single underline only (a wave or spell-check style draws nothing there).
    QTextCharFormat format;
    format.setFontUnderline(true);
    format.setUnderlineColor(QColor(0xd3, 0x2f, 0x2f));
    return format;
}

void SpellingHighlighter::setChecker(std::shared_ptr<SpellChecker> checker)
{
    m_checker = std::move(checker);
    rehighlight();
}

void SpellingHighlighter::highlightBlock(const QString &text)
{
    const bool inFence = previousBlockState() == kInFence;
    const bool fence = spelling::isFence(text);
    setCurrentBlockState(inFence != fence ? kInFence : 0);
    if (inFence || fence || !m_checker)
        return;
    for (const spelling::WordSpan &w : spelling::wordsOf(text)) {
        if (!m_checker->check(text.mid(w.start, w.length)))
            setFormat(w.start, w.length, m_format);
    }
}

// ---- SpellHighlighter

SpellHighlighter::SpellHighlighter(QObject *parent) : QObject(parent)
{
    m_guessTimer.setSingleShot(true);
    m_guessTimer.setInterval(1500);
    connect(&m_guessTimer, &QTimer::timeout, this, &SpellHighlighter::guess);
}

SpellHighlighter::~SpellHighlighter() { delete m_highlighter.data(); }

void SpellHighlighter::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    disconnect(m_contentsConnection);
    m_document = document;
    if (m_document && m_document->textDocument())
        m_contentsConnection = connect(m_document->textDocument(), &QTextDocument::contentsChange, this,
                                       &SpellHighlighter::onContentsChange);
    attach();
    emit documentChanged();
}

void SpellHighlighter::setLanguage(const QString &language)
{
    if (m_language == language)
        return;
    m_language = language;
    guess();
    emit languageChanged();
}

void SpellHighlighter::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    attach();
    emit enabledChanged();
}

void SpellHighlighter::setNoteId(const QVariant &id)
{
    if (m_noteId == id)
        return;
    const bool hadNone = !m_noteId.isValid() || m_noteId.isNull();
    const QString chosen = m_chosen;
    m_noteId = id;
    readChoice();
    // A new note's choice, made before it had an id, is kept under the id it got.
    if (hadNone && m_chosen.isEmpty() && !chosen.isEmpty())
        chooseLanguage(chosen);
    else
        guess();
    emit noteIdChanged();
    emit checkedLanguageChanged();
}

void SpellHighlighter::readChoice()
{
    m_chosen.clear();
    if (!m_noteId.isValid() || m_noteId.isNull())
        return;
    try {
        StoreBootstrap::ensureInitialized();
        m_chosen = Store::instance().read(QString::fromLatin1(kBox), m_noteId.toString()).toString();
    } catch (const StoreError &e) {
        qCWarning(lcSpelling).noquote() << "[SpellHighlighter] spelling language not read:" << e.message();
    }
}

bool SpellHighlighter::chooseLanguage(const QString &code)
{
    m_chosen = code;
    guess();
    emit checkedLanguageChanged();
    if (!m_noteId.isValid() || m_noteId.isNull())
        return true;
    try {
        StoreBootstrap::ensureInitialized();
        if (code.isEmpty())
            Store::instance().remove(QString::fromLatin1(kBox), m_noteId.toString());
        else
            Store::instance().write(QString::fromLatin1(kBox), m_noteId.toString(), code);
    } catch (const StoreError &e) {
        qCWarning(lcSpelling).noquote() << "[SpellHighlighter] spelling language not kept:" << e.message();
        return false;
    }
    return true;
}

QStringList SpellHighlighter::languages() const
{
    QStringList out;
    for (const SettingsModel::Language &l : SettingsModel::supportedLanguages()) {
        const QString code = QString::fromUtf8(l.code);
        if (!SpellChecker::dictionaryFor(code).isEmpty())
            out << code;
    }
    return out;
}

QString SpellHighlighter::languageName(const QString &code) const
{
    for (const SettingsModel::Language &l : SettingsModel::supportedLanguages())
        if (code == QLatin1String(l.code))
            return QString::fromUtf8(l.nativeName);
    return code;
}

void SpellHighlighter::attach()
{
    // Removing the highlighter takes its underlines off the document.
    delete m_highlighter.data();
    m_guessTimer.stop();
    if (!m_enabled || !m_document || !m_document->textDocument())
        return;
    m_highlighter = new SpellingHighlighter(m_document->textDocument());
    if (m_checker)
        m_highlighter->setChecker(m_checker);
    guess();
}

void SpellHighlighter::onContentsChange(int, int removed, int added)
{
    if (!m_enabled || !m_chosen.isEmpty() || !m_document || !m_document->textDocument())
        return;
    const qsizetype changed = std::max(removed, added);
    m_changedSinceGuess += changed;
    // A new text (the note opened, the whole text replaced, a paste of more than there was): guessed at
    // once, before it is underlined in the language of the one before. A key does that only while the text
    // is too short to guess, which costs nothing.
    const qsizetype length = std::max<qsizetype>(m_document->textDocument()->characterCount(), m_lengthAtGuess);
    // This runs before the highlighter's own handler of the change (connected first), so with the
    // dictionaries loaded the new text is underlined once, in its language.
    if (changed * 2 >= length) {
        guess();
        return;
    }
    // Else once a quarter of it has changed, when the typing pauses.
    if (m_changedSinceGuess >= std::max<qsizetype>(kRecheckChars, m_lengthAtGuess / 4))
        m_guessTimer.start();
}

void SpellHighlighter::guess()
{
    m_guessTimer.stop();
    if (!m_enabled || !m_document || !m_document->textDocument())
        return;
    const QTextDocument *doc = m_document->textDocument();
    m_lengthAtGuess = doc->characterCount();
    m_changedSinceGuess = 0;
    if (!m_chosen.isEmpty()) {
        use(m_chosen);
        return;
    }
    const QString appLanguage = m_language.section(QLatin1Char('_'), 0, 0).toLower();
    const QStringList words = spelling::sampleWords(doc->toPlainText());
    // Arabic, Japanese and Chinese are told by their script, however short the text; Latin by the
    // dictionaries, from kGuessMinWords words on.
    const QString script = spelling::languageOfScript(words);
    const bool latin = script == QLatin1String("latin");
    if (!latin || words.size() < spelling::kGuessMinWords) {
        use(script.isEmpty() || latin ? appLanguage : script);
        return;
    }
    // The application's language first: a note in it loads no other dictionary.
    const int generation = ++m_generation;
    auto scoreAll = [this, generation, words, appLanguage] {
        const QStringList candidates = spelling::latinLanguages();
        auto loaded = std::make_shared<QList<QPair<QString, std::shared_ptr<SpellChecker>>>>();
        for (const QString &code : candidates) {
            SpellDictionaries::load(code, this, [this, generation, words, appLanguage, candidates, loaded, code](
                                                    std::shared_ptr<SpellChecker> checker) {
                loaded->append({code, std::move(checker)});
                if (generation != m_generation || loaded->size() < candidates.size())
                    return;
                QList<QPair<QString, SpellChecker *>> checkers;
                for (const auto &[language, c] : *loaded)
                    checkers.append({language, c.get()});
                use(spelling::bestLanguage(words, checkers, appLanguage));
            });
        }
    };
    if (!spelling::latinLanguages().contains(appLanguage)) {
        scoreAll();
        return;
    }
    SpellDictionaries::load(appLanguage, this, [this, generation, words, appLanguage, scoreAll](
                                                   std::shared_ptr<SpellChecker> checker) {
        if (generation != m_generation)
            return;
        // Four words in five known: the note is in the application's language.
        if (checker && spelling::knownWords(words, *checker) * 5 >= words.size() * 4)
            use(appLanguage);
        else
            scoreAll();
    });
}

void SpellHighlighter::use(const QString &language)
{
    const int generation = ++m_generation;
    if (language != m_checkedLanguage) {
        // Another language: nothing is underlined until its dictionary is there.
        m_checkedLanguage = language;
        const bool wasReady = isReady();
        m_checker.reset();
        if (m_highlighter)
            m_highlighter->setChecker(nullptr);
        emit checkedLanguageChanged();
        if (wasReady)
            emit readyChanged();
    }
    if (m_checker || language.isEmpty())
        return;
    SpellDictionaries::load(language, this, [this, generation](std::shared_ptr<SpellChecker> checker) {
        // Another guess or language in the meantime.
        if (generation != m_generation || !checker)
            return;
        m_checker = std::move(checker);
        if (m_highlighter)
            m_highlighter->setChecker(m_checker);
        emit readyChanged();
    });
}

QVariantMap SpellHighlighter::misspeltWordAt(int position) const
{
    if (!m_highlighter || !m_checker || !m_document || !m_document->textDocument())
        return {};
    const QTextBlock block = m_document->textDocument()->findBlock(position);
    if (!block.isValid() || block.previous().userState() == kInFence || spelling::isFence(block.text()))
        return {};
    const QString text = block.text();
    const int offset = position - block.position();
    for (const spelling::WordSpan &w : spelling::wordsOf(text)) {
        if (offset < w.start || offset > w.start + w.length)
            continue;
        const QString word = text.mid(w.start, w.length);
        if (m_checker->check(word))
            return {};
        return {{QStringLiteral("start"), block.position() + w.start},
                {QStringLiteral("length"), w.length},
                {QStringLiteral("word"), word}};
    }
    return {};
}

QStringList SpellHighlighter::suggestions(const QString &word) const
{
    return m_checker ? m_checker->suggest(word, 5) : QStringList();
}

void SpellHighlighter::replace(int start, int length, const QString &text)
{
    if (!m_document || !m_document->textDocument())
        return;
    QTextDocument *doc = m_document->textDocument();
    if (start < 0 || length < 0 || start + length >= doc->characterCount())
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

bool SpellHighlighter::addToDictionary(const QString &word)
{
    if (!m_checker)
        return false;
    try {
        m_checker->add(word);
        SpellDictionaries::learn(word);
    } catch (const StoreError &e) {
        qCWarning(lcSpelling).noquote() << "[SpellHighlighter] word not added:" << e.message();
        return false;
    }
    if (m_highlighter)
        m_highlighter->rehighlight();
    return true;
}

} // namespace tavrix
