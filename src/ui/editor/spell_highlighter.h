#pragma once

#include "services/spell_checker.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTimer>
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
//   SpellHighlighter { document: contentArea.textDocument; language: S.languageCode; noteId: ...; enabled: ... }
// The note is checked in its own language: the one chosen for it on this device (box
// "spelling_language_v1", one key per note id; notes carry no language), else one guessed from a sample
// of its words (spelling::bestLanguage over the dictionaries of the application's languages), `language`
// (the application's) on a tie or for a short text. The guess is made again once the text has changed by
// a quarter (at least kRecheckChars characters) and typing has paused. Dictionaries load in the
// background; until the note's one is there nothing is underlined.
class SpellHighlighter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    // The note whose language choice is kept (null: none kept, the guess only).
    Q_PROPERTY(QVariant noteId READ noteId WRITE setNoteId NOTIFY noteIdChanged)
    // The language chosen for the note; empty: guessed.
    Q_PROPERTY(QString chosenLanguage READ chosenLanguage NOTIFY checkedLanguageChanged)
    // The language the note is checked in (empty until guessed).
    Q_PROPERTY(QString checkedLanguage READ checkedLanguage NOTIFY checkedLanguageChanged)
    // The language has a dictionary and it is loaded.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    // The choices of the menu: the application's languages with a dictionary installed.
    Q_PROPERTY(QStringList languages READ languages CONSTANT)

public:
    static constexpr const char *kBox = "spelling_language_v1";
    static constexpr int kRecheckChars = 40;

    explicit SpellHighlighter(QObject *parent = nullptr);
    ~SpellHighlighter() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    QVariant noteId() const { return m_noteId; }
    void setNoteId(const QVariant &id);
    QString chosenLanguage() const { return m_chosen; }
    QString checkedLanguage() const { return m_checkedLanguage; }
    bool isReady() const { return m_checker != nullptr; }
    QStringList languages() const;
    // A language's own name ("Deutsch"); the code itself for none of the application's.
    Q_INVOKABLE QString languageName(const QString &code) const;

    // The pause after typing before a changed text's language is guessed again (tests shorten it).
    void setGuessDelay(int ms) { m_guessTimer.setInterval(ms); }

    // Checks the note in `code` from now on, kept for the note on this device; empty: guessed again.
    // False when the store could not keep it (the choice still holds while the note is open).
    Q_INVOKABLE bool chooseLanguage(const QString &code);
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
    void noteIdChanged();
    void checkedLanguageChanged();
    void readyChanged();

private:
    void attach();
    void readChoice();
    // Guesses the note's language (or takes the chosen one) and loads its checker.
    void guess();
    void onContentsChange(int position, int removed, int added);
    void use(const QString &language);

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_contentsConnection;
    QString m_language;
    bool m_enabled = true;
    QVariant m_noteId;
    QString m_chosen;
    QString m_checkedLanguage;
    std::shared_ptr<SpellChecker> m_checker;
    // A child of the document, which may go first.
    QPointer<SpellingHighlighter> m_highlighter;
    int m_generation = 0;
    QTimer m_guessTimer;
    qsizetype m_lengthAtGuess = 0;
    qsizetype m_changedSinceGuess = 0;
};

} // namespace tavrix
