#pragma once

// moc reads an included file only once: the table must reach it first through the property rows below.
#ifndef Q_MOC_RUN
#include "l10n/app_strings.h"
#endif

#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class QJSEngine;

namespace tavrix {

// The screen texts for QML, as the singleton S: `S.cancel`, `S.daysAgo(3)`. Every property, including the
// functions of the texts with parameters, notifies on a language change, so bindings re-evaluate.
// The properties are generated from the same table as the C++ accessors of tavrix::S.
class StringsBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(S)
    QML_SINGLETON

    // The application language code ("de"); `language` is the text key "Language".
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
    // The application's locale for the language ("ar_SA", "tr_TR", "en_US"), for Qt.locale().
    Q_PROPERTY(QString appLocale READ appLocale NOTIFY languageChanged)

#define TAVRIX_TEXT(key, ...) Q_PROPERTY(QString key READ key NOTIFY languageChanged)
#define TAVRIX_TEXT_KW(key, cppName, ...) Q_PROPERTY(QString key READ cppName NOTIFY languageChanged)
#define TAVRIX_FORMAT1(key, ...) Q_PROPERTY(QJSValue key READ key NOTIFY languageChanged)
#define TAVRIX_FORMAT2(key, ...) Q_PROPERTY(QJSValue key READ key NOTIFY languageChanged)
#include "l10n/app_strings.def"
#undef TAVRIX_TEXT
#undef TAVRIX_TEXT_KW
#undef TAVRIX_FORMAT1
#undef TAVRIX_FORMAT2

public:
    explicit StringsBridge(QJSEngine *engine, QObject *parent = nullptr);
    static StringsBridge *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString languageCode() const { return S::currentLanguage(); }
    void setLanguageCode(const QString &code) { S::setLanguage(code); }
    bool rightToLeft() const { return S::of().languageCode() == u"ar"; }
    QString appLocale() const;

#define TAVRIX_TEXT(key, ...) QString key() const { return S::of().key(); }
#define TAVRIX_TEXT_KW(key, cppName, ...) QString cppName() const { return S::of().cppName(); }
#define TAVRIX_FORMAT1(key, ...) QJSValue key() const { return function(QStringLiteral(#key)); }
#define TAVRIX_FORMAT2(key, ...) QJSValue key() const { return function(QStringLiteral(#key)); }
#include "l10n/app_strings.def"
#undef TAVRIX_TEXT
#undef TAVRIX_TEXT_KW
#undef TAVRIX_FORMAT1
#undef TAVRIX_FORMAT2

    // A text with parameters by key; what the function properties call.
    Q_INVOKABLE QString format(const QString &key, const QVariantList &args) const;
    // A plain text by key (for texts chosen at run time); empty for an unknown key.
    Q_INVOKABLE QString text(const QString &key) const;
    // A category's shown name: translated for a built-in id, else the given name.
    Q_INVOKABLE QString localizedCategoryName(const QString &id, const QString &name) const;

    // Dates and numbers for a locale ("en_US", "de"; pass S.languageCode to follow the app's language in a
    // binding). skeletons: one CLDR skeleton or several joined by '+' ("yMd+Hm").
    Q_INVOKABLE QString formatDate(const QDateTime &dateTime, const QString &skeletons,
                                   const QString &locale) const;
    Q_INVOKABLE QString formatDatePattern(const QDateTime &dateTime, const QString &pattern,
                                          const QString &locale) const;
    Q_INVOKABLE QString formatCompact(double value, const QString &locale) const;
    Q_INVOKABLE QString formatInteger(double value, const QString &locale) const;
    // Text in capitals with the rules of a language ("tr" turns "i" into "İ"); pass S.languageCode to follow
    // the app's language in a binding.
    Q_INVOKABLE QString upper(const QString &text, const QString &languageCode) const;

signals:
    void languageChanged();

private:
    QJSValue function(const QString &key) const;

    QPointer<QJSEngine> m_engine;
    mutable QJSValue m_self;
    mutable QHash<QString, QJSValue> m_functions;
};

} // namespace tavrix
