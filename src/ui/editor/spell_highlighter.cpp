#include "ui/editor/spell_highlighter.h"

#include "cache/store.h"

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

SpellHighlighter::SpellHighlighter(QObject *parent) : QObject(parent) {}

SpellHighlighter::~SpellHighlighter() { delete m_highlighter.data(); }

void SpellHighlighter::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    attach();
    emit documentChanged();
}

void SpellHighlighter::setLanguage(const QString &language)
{
    if (m_language == language)
        return;
    m_language = language;
    loadChecker();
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

void SpellHighlighter::attach()
{
    // Removing the highlighter takes its underlines off the document.
    delete m_highlighter.data();
    if (!m_enabled || !m_document || !m_document->textDocument())
        return;
    m_highlighter = new SpellingHighlighter(m_document->textDocument());
    if (m_checker)
        m_highlighter->setChecker(m_checker);
    else if (!m_language.isEmpty())
        loadChecker();
}

void SpellHighlighter::loadChecker()
{
    const bool wasReady = isReady();
    m_checker.reset();
    if (m_highlighter)
        m_highlighter->setChecker(nullptr);
    if (wasReady)
        emit readyChanged();
    const int generation = ++m_loadGeneration;
    if (m_language.isEmpty() || !m_enabled)
        return;
    SpellDictionaries::load(m_language, this, [this, generation](std::shared_ptr<SpellChecker> checker) {
        // A later language asked in the meantime.
        if (generation != m_loadGeneration || !checker)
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
    } catch (const StoreError &e) {
        qCWarning(lcSpelling).noquote() << "[SpellHighlighter] word not added:" << e.message();
        return false;
    }
    if (m_highlighter)
        m_highlighter->rehighlight();
    return true;
}

} // namespace tavrix
