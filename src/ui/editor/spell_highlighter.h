#pragma once

#include "services/spell_checker.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavrix {

// Underlines the misspelt words of a text document (a single line: Qt Quick draws no wave; in the text's
// colour, as Qt Quick 6.4 leaves the underline colour out). QSyntaxHighlighter runs
// highlightBlock for the blocks an edit changed (and the ones after while a code fence's state changes),
// so a keystroke checks one paragraph, each word's answer cached by the checker.
class SpellingHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit SpellingHighlighter(QTextDocument *document);

    // No checker: nothing is underlined. Rehighlights the document.
    void setChecker(std::shared_ptr<SpellChecker> checker);
    SpellChecker *checker() const { return m_checker.get(); }

    static QTextCharFormat misspeltFormat();

protected:
    void highlightBlock(const QString &text) override;

private:
    std::shared_ptr<SpellChecker> m_checker;
    QTextCharFormat m_format;
};

// The editor's spelling in QML:
//   SpellHighlighter { document: contentArea.textDocument; language: S.languageCode; enabled: ... }
// The language's dictionary loads in the background; until it is there nothing is underlined.
class SpellHighlighter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    // The language has a dictionary and it is loaded.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)

public:
    explicit SpellHighlighter(QObject *parent = nullptr);
    ~SpellHighlighter() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isReady() const { return m_checker != nullptr; }

    // The misspelt word at a character position of the document: {start, length, word}, or an empty map.
    Q_INVOKABLE QVariantMap misspeltWordAt(int position) const;
    Q_INVOKABLE QStringList suggestions(const QString &word) const;
    // Replaces [start, start + length) of the document with `text` as one edit (one undo step).
    Q_INVOKABLE void replace(int start, int length, const QString &text);
    // Adds the word to the profile's list and takes the underline off it everywhere; false when the
    // store could not keep it.
    Q_INVOKABLE bool addToDictionary(const QString &word);

signals:
    void documentChanged();
    void languageChanged();
    void enabledChanged();
    void readyChanged();

private:
    void attach();
    void loadChecker();

    QPointer<QQuickTextDocument> m_document;
    QString m_language;
    bool m_enabled = true;
    std::shared_ptr<SpellChecker> m_checker;
    // A child of the document, which may go first.
    QPointer<SpellingHighlighter> m_highlighter;
    int m_loadGeneration = 0;
};

} // namespace tavrix
