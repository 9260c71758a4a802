#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrix {

class InlineCodeHighlighter;

// Splits an answer into Markdown text and fenced code blocks, so code blocks can be drawn on their own
// panels. Each part is a map: "code" (bool), "text", and "language" (the fence's info word) for code.
class ChatMarkdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Part
    {
        bool code = false;
        QString text;
        QString language;
        bool operator==(const Part &) const = default;
    };

    using QObject::QObject;
    static QList<Part> split(const QString &markdown);
    Q_INVOKABLE QVariantList parts(const QString &markdown) const;
};

// Draws the inline code of a Markdown text edit (the spans the importer sets in a fixed-pitch font) in
// `color` on `background`, in the system's monospace face. Give it the edit's textDocument.
class InlineCodeStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY changed)
    // How many spans are drawn in the code style now.
    Q_PROPERTY(int spanCount READ spanCount NOTIFY spanCountChanged)

public:
    explicit InlineCodeStyle(QObject *parent = nullptr);
    ~InlineCodeStyle() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &background);
    int spanCount() const { return m_spanCount; }

signals:
    void changed();
    void spanCountChanged();

private:
    friend class InlineCodeHighlighter;
    void restyle();
    void scheduleRecount();
    void recount();

    QPointer<QQuickTextDocument> m_document;
    QPointer<InlineCodeHighlighter> m_highlighter;
    QColor m_color{0x22, 0xD3, 0xEE};
    QColor m_background{0, 0, 0, 90};
    int m_spanCount = 0;
    bool m_recountPending = false;
};

} // namespace tavrix
