/*
 * Serves texts, dates and numbers to QML by forwarding to the string table and the locale
 * formatter. A text with parameters is handed out as a JavaScript function, built on first use,
 * that calls back into format(); the language is therefore looked up at the call and not when the
 * function is made.
 */
#include "strings_bridge.h"

#include "l10n/category_names.h"
#include "l10n/locale_format.h"

#include <QJSEngine>

namespace tavrix {

StringsBridge::StringsBridge(QJSEngine *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &StringsBridge::languageChanged);
}

StringsBridge *StringsBridge::create(QQmlEngine *, QJSEngine *jsEngine)
{
    return new StringsBridge(jsEngine);
}

QJSValue StringsBridge::function(const QString &key) const
{
    // With no engine, or one already destroyed, the caller gets an undefined value.
    if (!m_engine)
        return {};
    // A cached function outlives a language change, since it holds the key and not the text.
    auto it = m_functions.constFind(key);
    if (it != m_functions.constEnd())
        return *it;
    // One wrapper serves the functions of all keys. The cast is needed because newQObject takes a
    // non-const pointer and this method is const.
    if (m_self.isUndefined())
        m_self = m_engine->newQObject(const_cast<StringsBridge *>(this));
    // function(...args) -> self.format(key, args)
    static const QString maker = QStringLiteral(
        "(function (self, key) { return function () { return self.format(key, Array.prototype.slice.call(arguments)); }; })");
    // The outer function runs once, here, to bind self and key; the inner one packs the caller's
    // arguments into the array that format() receives as a list.
    const QJSValue fn = m_engine->evaluate(maker).call({m_self, QJSValue(key)});
    m_functions.insert(key, fn);
    return fn;
}

QString StringsBridge::format(const QString &key, const QVariantList &args) const
{
    return S::of().format(key, args);
}

QString StringsBridge::text(const QString &key) const { return S::of().text(key); }

QString StringsBridge::localizedCategoryName(const QString &id, const QString &name) const
{
    return tavrix::localizedCategoryName(S::of(), id, name);
}

QString StringsBridge::formatDate(const QDateTime &dateTime, const QString &skeletons,
                                  const QString &locale) const
{
    if (!dateTime.isValid())
        return {};
    // Empty parts are dropped, so "yMd+" asks for "yMd" alone.
    return LocaleFormat(locale).formatSkeletons(DateTime::fromQDateTime(dateTime),
                                                skeletons.split(u'+', Qt::SkipEmptyParts));
}

QString StringsBridge::formatDatePattern(const QDateTime &dateTime, const QString &pattern,
                                         const QString &locale) const
{
    if (!dateTime.isValid())
        return {};
    return LocaleFormat(locale).formatPattern(DateTime::fromQDateTime(dateTime), pattern);
}

QString StringsBridge::formatCompact(double value, const QString &locale) const
{
    return LocaleFormat(locale).formatCompact(value);
}

QString StringsBridge::formatInteger(double value, const QString &locale) const
{
    // The fraction is cut toward zero, so 2.9 is passed on as 2. The value must fit in 64 bits;
    // beyond that the conversion is undefined.
    return LocaleFormat(locale).formatInteger(qint64(value));
}

QString StringsBridge::appLocale() const
{
    return LocaleFormat::appLocale(S::currentLanguage());
}

QString StringsBridge::upper(const QString &text, const QString &languageCode) const
{
    return LocaleFormat(LocaleFormat::appLocale(languageCode)).toUpper(text);
}

} // namespace tavrix
