/*
 * Splits Markdown line by line into text and code parts, and restyles the inline code of a
 * rendered text document. InlineCodeStyle holds at most one highlighter and replaces it along with
 * the document. The highlighter lays its format over fixed-pitch fragments and leaves the
 * document's own formats alone, then asks the style for a recount. Recounts are queued and merged,
 * so a pass over many blocks leads to one count.
 */
#include "ui/assistant/chat_markdown.h"

#include <QFontDatabase>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

namespace tavrix {

// ---- ChatMarkdown

QList<ChatMarkdown::Part> ChatMarkdown::split(const QString &markdown)
{
    // An opening fence: up to three spaces, three or more backticks or tildes, an info string (no
    // backtick in it after backticks).
    static const QRegularExpression opening(QStringLiteral("^ {0,3}(`{3,}|~{3,})\\s*([^`\\s]*)[^`]*$"));
    QList<Part> parts;
    QStringList text;
    QStringList code;
    QString fence;
    QString language;
    // Drops blank lines at both ends and adds a part only if something is left, so two code blocks
    // with just blank lines between them give no empty text part.
    auto flushText = [&] {
        while (!text.isEmpty() && text.last().trimmed().isEmpty())
            text.removeLast();
        while (!text.isEmpty() && text.first().trimmed().isEmpty())
            text.removeFirst();
        if (!text.isEmpty())
            parts.append({false, text.join(QLatin1Char('\n')), QString()});
        text.clear();
    };
    const QStringList lines = QString(markdown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (fence.isEmpty()) {
            const auto m = opening.match(line);
            if (m.hasMatch()) {
                flushText();
                fence = m.captured(1);
                // For "~~~ cpp demo" the fence is "~~~" and the language "cpp"; the rest of the
                // info string is dropped.
                language = m.captured(2);
                code.clear();
            } else {
                text.append(line);
            }
            continue;
        }
        // A closing fence: the same character, at least as long, nothing after it but blanks.
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
            ++indent;
        const QString t = line.trimmed();
        // After an opening of four backticks, a line of three is still code and a line of five
        // closes the block; tildes do not close it.
        const bool closes = indent <= 3 && t.size() >= fence.size() && t == QString(t.size(), fence.at(0));
        if (closes) {
            parts.append({true, code.join(QLatin1Char('\n')), language});
            fence.clear();
        } else {
            code.append(line);
        }
    }
    if (!fence.isEmpty())  // an unclosed fence runs to the end
        parts.append({true, code.join(QLatin1Char('\n')), language});
    // Text was already flushed when a fence opened, so after an unclosed fence this adds nothing.
    flushText();
    return parts;
}

QVariantList ChatMarkdown::parts(const QString &markdown) const
{
    QVariantList out;
    for (const Part &p : split(markdown))
        out.append(QVariantMap{{QStringLiteral("code"), p.code}, {QStringLiteral("text"), p.text}, {QStringLiteral("language"), p.language}});
    return out;
}

// ---- InlineCodeStyle

class InlineCodeHighlighter : public QSyntaxHighlighter
{
public:
    InlineCodeHighlighter(QTextDocument *document, InlineCodeStyle *style) : QSyntaxHighlighter(document), m_style(style) {}

    int found = 0;

protected:
    void highlightBlock(const QString &) override
    {
        QTextCharFormat format;
        format.setForeground(m_style->m_color);
        format.setBackground(m_style->m_background);
        format.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        format.setFontFixedPitch(true);
        const QTextBlock block = currentBlock();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragment positions count from the start of the document but setFormat counts from
            // the start of the block: a fragment at 120 in a block at 100 is formatted from 20.
            if (fragment.isValid() && fragment.charFormat().fontFixedPitch())
                setFormat(fragment.position() - block.position(), fragment.length(), format);
        }
        m_style->scheduleRecount();
    }

private:
    InlineCodeStyle *m_style;
};

InlineCodeStyle::InlineCodeStyle(QObject *parent) : QObject(parent) {}

// The highlighter is a child of the text document and keeps a raw pointer to this object, so it
// must not outlive it. The QPointer is null if the document already took it along.
InlineCodeStyle::~InlineCodeStyle()
{
    delete m_highlighter.data();
}

void InlineCodeStyle::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    delete m_highlighter.data();
    m_document = document;
    if (document && document->textDocument())
        m_highlighter = new InlineCodeHighlighter(document->textDocument(), this);
    emit changed();
}

void InlineCodeStyle::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    // Stored before restyle(), because the highlighter reads the colours from this object while it
    // runs.
    m_color = color;
    restyle();
    emit changed();
}

void InlineCodeStyle::setBackground(const QColor &background)
{
    if (m_background == background)
        return;
    m_background = background;
    restyle();
    emit changed();
}

void InlineCodeStyle::scheduleRecount()
{
    if (m_recountPending)
        return;
    m_recountPending = true;
    QMetaObject::invokeMethod(this, &InlineCodeStyle::recount, Qt::QueuedConnection);
}

void InlineCodeStyle::recount()
{
    m_recountPending = false;
    int spans = 0;
    if (m_document && m_highlighter && m_document->textDocument()) {
        // Spans are recognised by their foreground, which must equal the current colour.
        for (QTextBlock b = m_document->textDocument()->firstBlock(); b.isValid(); b = b.next())
            for (const QTextLayout::FormatRange &range : b.layout()->formats())
                spans += range.format.foreground().color() == m_color ? 1 : 0;
    }
    if (spans != m_spanCount) {
        m_spanCount = spans;
        emit spanCountChanged();
    }
}

void InlineCodeStyle::restyle()
{
    if (m_highlighter)
        m_highlighter->rehighlight();
}

} // namespace tavrix
