/*
 * Lays out and paints a text with its query matches highlighted, cut to a line limit with an
 * ellipsis. The setters go through assign, which stores a changed value and calls relayout; that
 * builds the spans and layouts, sets the implicit size and asks for a repaint, and paint only
 * draws the result. Nothing is laid out for a label QML is still creating until componentComplete.
 * When m_tail exists it replaces the last line of m_layout, so m_shownLines is then one less than
 * m_lineCount.
 */
#include "ui/notes/note_highlight_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <limits>

namespace tavrix {

NoteHighlightLabel::NoteHighlightLabel(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

NoteHighlightLabel::~NoteHighlightLabel() = default;

template<typename T> void NoteHighlightLabel::assign(T &member, const T &value)
{
    // Setting an equal value costs no layout and sends no signal, which also lets QML bindings
    // settle.
    if (member == value)
        return;
    member = value;
    // While QML sets the properties of a new label one by one, the layout waits for the last.
    if (isComponentComplete())
        relayout();
    emit changed();
}

void NoteHighlightLabel::componentComplete()
{
    // The base call marks the item complete, and assign and geometryChange test that mark before
    // they lay out.
    QQuickPaintedItem::componentComplete();
    relayout();
}

void NoteHighlightLabel::setText(const QString &text) { assign(m_text, text); }
void NoteHighlightLabel::setQuery(const QString &query) { assign(m_query, query); }
void NoteHighlightLabel::setFont(const QFont &font) { assign(m_font, font); }
void NoteHighlightLabel::setColor(const QColor &color) { assign(m_color, color); }
void NoteHighlightLabel::setHighlightColor(const QColor &color) { assign(m_highlightColor, color); }
void NoteHighlightLabel::setHighlightTextColor(const QColor &color) { assign(m_highlightTextColor, color); }
// The clamped value is the one compared and stored: -3 set over 0 changes nothing.
void NoteHighlightLabel::setMaximumLineCount(int lines) { assign(m_maxLines, std::max(0, lines)); }
// A zero, negative or NaN factor fails the comparison and becomes 1.0.
void NoteHighlightLabel::setLineHeight(qreal factor) { assign(m_lineHeight, factor > 0 ? factor : 1.0); }
void NoteHighlightLabel::setRightToLeft(bool rtl) { assign(m_rtl, rtl); }

std::optional<bool> NoteHighlightLabel::strongDirectionIsRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A letter outside the basic plane takes two code units, and half of it does not tell the
        // letter's direction.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // Digits, spaces and signs are passed over: "12 kg" is left to right because of the k, "12
        // -" has no direction.
        switch (QChar::direction(c)) {
        case QChar::DirL: return false;
        case QChar::DirR:
        case QChar::DirAL: return true;
        default: break;
        }
    }
    return std::nullopt;
}

void NoteHighlightLabel::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // relayout sets the implicit height, which can lead back here; a change of height alone must
    // not start another layout.
    if (newGeometry.width() != oldGeometry.width() && isComponentComplete())
        relayout();
}

QList<QTextLayout::FormatRange> NoteHighlightLabel::formats(qsizetype from, qsizetype length) const
{
    QList<QTextLayout::FormatRange> out;
    QTextCharFormat hit;
    hit.setBackground(m_highlightColor);
    hit.setForeground(m_highlightTextColor);
    for (const TextSpan &span : m_spans) {
        // Spans count from the start of the text, a layout from its own, so each is clipped and
        // shifted: a span at 8 of length 5, with from 10 and length 20, becomes start 0, length 3.
        const qsizetype start = std::max(span.start, from);
        const qsizetype end = std::min(span.start + span.length, from + length);
        if (end > start)
            out.append({int(start - from), int(end - start), hit});
    }
    return out;
}

void NoteHighlightLabel::relayout()
{
    // With a line limit, no more text than those lines can hold at the widest window is laid out.
    const QString &text = m_maxLines > 0 && m_text.size() > m_maxLines * maxUnitsPerLine
                              ? NoteText::preview(m_text, m_maxLines * maxUnitsPerLine)
                              : m_text;
    // The search runs on the shortened text, so the positions fit the layout and matchCount covers
    // only what was laid out.
    m_spans = NoteText::highlightSpans(text, m_query);
    // Same length as the text, so the spans still fit: line breaks become the layout's own separator.
    QString shown = text;
    for (QChar &c : shown) {
        if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\r' || c == u'\t')
            c = u' ';
    }

    // User content keeps its own direction in either interface: "Milk -" stays as typed in Arabic.
    m_textRtl = strongDirectionIsRightToLeft(text).value_or(m_rtl);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(m_textRtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignAbsolute | (m_textRtl ? Qt::AlignRight : Qt::AlignLeft));

    // Without a width, lines break only at separators, and the widest one gives the implicit
    // width.
    const qreal lineWidth = width() > 0 ? width() : std::numeric_limits<qreal>::max() / 4;
    m_layout = std::make_unique<QTextLayout>(shown, m_font);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats(0, shown.size()));
    m_tail.reset();

    qreal y = 0, widest = 0;
    int lines = 0;
    bool more = false;
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // The line created past the limit only proves that text is left over; it is neither
        // counted nor drawn.
        if (m_maxLines > 0 && lines == m_maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y + (m_lineHeight - 1.0) * line.height() / 2));
        y += line.height() * m_lineHeight;
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    m_layout->endLayout();
    m_lineCount = lines;
    m_shownLines = lines;

    if (more && lines > 0 && width() > 0) {
        // The last line shows what is left of the text on one line, cut with an ellipsis.
        const QTextLine last = m_layout->lineAt(lines - 1);
        const qsizetype from = last.textStart();
        // No more of the rest than one line can hold.
        QString rest = shown.mid(from, std::max<qsizetype>(2 * last.textLength(), maxUnitsPerLine));
        // Replaced one for one, so positions in the rest still match the text.
        rest.replace(QChar::LineSeparator, u' ');
        const QString cut = QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, width());
        // Keep the part of the cut text that matches the source, so the highlights stay in place.
        qsizetype same = 0;
        // The comparison stops at the ellipsis: "milk and bread" cut to "milk a…" gives 6, and a
        // match on "and" is highlighted only on its a.
        while (same < cut.size() && same < rest.size() && cut.at(same) == rest.at(same))
            ++same;
        QTextOption one = option;
        // Only one line is created for the tail, so whatever wrapped would be lost.
        one.setWrapMode(QTextOption::NoWrap);
        m_tail = std::make_unique<QTextLayout>(cut, m_font);
        m_tail->setTextOption(one);
        m_tail->setFormats(formats(from, same));
        m_tail->beginLayout();
        QTextLine line = m_tail->createLine();
        line.setLineWidth(width());
        // Taking the replaced line's position keeps the line spacing and the height worked out
        // above.
        line.setPosition(last.position());
        m_tail->endLayout();
        m_shownLines = lines - 1;
    }

    // Rounded up, since an item a fraction too narrow for its text would wrap it.
    setImplicitWidth(std::ceil(widest));
    setImplicitHeight(std::ceil(y));
    // Sent once the spans, the counts and the tail are set, so handlers read the new values.
    emit laidOut();
    update();
}

void NoteHighlightLabel::paint(QPainter *painter)
{
    if (!m_layout)
        return;
    // The pen colours the plain text; matches bring their own foreground in their format.
    painter->setPen(m_color);
    painter->setFont(m_font);
    // The lines got their positions in relayout, so they are drawn without an offset.
    for (int i = 0; i < m_shownLines; ++i)
        m_layout->lineAt(i).draw(painter, QPointF(0, 0));
    if (m_tail)
        m_tail->draw(painter, QPointF(0, 0));
}

} // namespace tavrix
