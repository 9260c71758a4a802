#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

namespace tavrix {

// Emits when the application's language changes (S::setLanguage).
class StringsNotifier : public QObject
{
    Q_OBJECT
signals:
    void languageChanged(const QString &code);
};

// The localized screen texts. Every text lives in app_strings.def, one row per key with its eight texts in
// the order ar, de, en, es, fr, ja, tr, zh; the accessors below are generated from that table.
// An S is a small value holding one language code; S::of() gives the one of the application's language.
class S
{
public:
    static constexpr int languageCount = 8;
    // The order of the texts in every row.
    static const std::array<const char *, languageCount> &languageCodes();

    explicit S(QString languageCode = QStringLiteral("en"));

    // The S of the current application language ("en" until setLanguage is called).
    static S of();
    // Sets the application language (a language code such as "de"); emits notifier()->languageChanged
    // when it differs from the current one. Main thread only.
    static void setLanguage(const QString &code);
    static QString currentLanguage();
    static StringsNotifier *notifier();

    const QString &languageCode() const { return m_code; }

    // Index into a row's eight texts: the exact, case-sensitive code "tr", "de", "fr", "es", "ar", "ja" or
    // "zh" selects its own text; any other code selects English.
    static int languageIndex(QStringView code);

#define TAVRIX_TEXT(key, ...) QString key() const;
#define TAVRIX_TEXT_KW(key, cppName, ...) QString cppName() const;
#define TAVRIX_FORMAT1(key, T1, p1, ...) QString key(T1 p1) const;
#define TAVRIX_FORMAT2(key, T1, p1, T2, p2, ...) QString key(T1 p1, T2 p2) const;
#include "l10n/app_strings.def"
#undef TAVRIX_TEXT
#undef TAVRIX_TEXT_KW
#undef TAVRIX_FORMAT1
#undef TAVRIX_FORMAT2

    // One row of the table. params: the parameter names in order (empty for a plain key); a text names a
    // parameter as "{name}". intParams: which parameters are integers.
    struct Entry
    {
        const char *key;
        std::array<const char *, languageCount> texts;
        QStringList params;
        QList<bool> intParams;
    };
    static const QList<Entry> &table();
    static const Entry *find(QStringView key);

    // A plain key's text by name; a null string for an unknown key or a key with parameters.
    QString text(QStringView key) const;
    // A key with parameters by name, its arguments in order (integers as numbers, texts as strings);
    // a null string for an unknown key or a wrong number of arguments.
    QString format(QStringView key, const QVariantList &args) const;

    // Puts the values into "{name}" slots in one pass; inserted values are never scanned again.
    static QString fill(const QString &pattern, const QStringList &names, const QStringList &values);

private:
    QString _t(const char *ar, const char *de, const char *en, const char *es, const char *fr, const char *ja,
               const char *tr, const char *zh) const;

    QString m_code;
};

} // namespace tavrix
