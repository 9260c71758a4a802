#pragma once

#include "ui/notes/note_text.h"

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavrix {

// A text with every match of `query` drawn on highlightColor in highlightTextColor, wrapped to the item's
// width, at most maximumLineCount lines (0: no limit), the last one cut with an ellipsis. With a line limit
// it lays out at most maxUnitsPerLine code units a line, so a huge text costs no more than a short one
// (screens give it NoteText::preview anyway).
class NoteHighlightLabel : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(HighlightLabel)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY changed)
    Q_PROPERTY(QColor highlightTextColor READ highlightTextColor WRITE setHighlightTextColor NOTIFY changed)
    Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY changed)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY changed)
    // The interface's direction: used for text without a letter of either direction (digits, signs).
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)
    // The direction the text is laid out in: that of its first letter, else the interface's.
    Q_PROPERTY(bool textRightToLeft READ textRightToLeft NOTIFY laidOut)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY laidOut)
    Q_PROPERTY(bool truncated READ truncated NOTIFY laidOut)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY laidOut)

public:
    // More than a line holds at the widest window in the narrowest glyphs.
    static constexpr int maxUnitsPerLine = 2000;

    explicit NoteHighlightLabel(QQuickItem *parent = nullptr);
    ~NoteHighlightLabel() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color);
    QColor highlightTextColor() const { return m_highlightTextColor; }
    void setHighlightTextColor(const QColor &color);
    int maximumLineCount() const { return m_maxLines; }
    void setMaximumLineCount(int lines);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal factor);
    bool rightToLeft() const { return m_rtl; }
    void setRightToLeft(bool rtl);

    bool textRightToLeft() const { return m_textRtl; }
    // The direction of a text's first letter (right to left for Arabic or Hebrew); none without letters.
    static std::optional<bool> strongDirectionIsRightToLeft(QStringView text);

    int lineCount() const { return m_lineCount; }
    bool truncated() const { return bool(m_tail); }
    int matchCount() const { return int(m_spans.size()); }

    void paint(QPainter *painter) override;

signals:
    void changed();
    void laidOut();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    template<typename T> void assign(T &member, const T &value);
    void relayout();
    QList<QTextLayout::FormatRange> formats(qsizetype from, qsizetype length) const;

    QString m_text, m_query;
    QFont m_font;
    QColor m_color = Qt::black, m_highlightColor = Qt::yellow, m_highlightTextColor = Qt::black;
    int m_maxLines = 0;
    qreal m_lineHeight = 1.0;
    bool m_rtl = false;
    bool m_textRtl = false;

    QList<TextSpan> m_spans;
    std::unique_ptr<QTextLayout> m_layout;  // every line but a cut last one
    std::unique_ptr<QTextLayout> m_tail;    // the cut last line with its ellipsis
    int m_shownLines = 0;                   // lines of m_layout to draw
    int m_lineCount = 0;
};

} // namespace tavrix
