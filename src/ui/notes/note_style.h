#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavrix {

// What note screens derive from categories, colours and window sizes, for QML as the singleton NoteStyle.
class NoteStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double tileAspectRatio READ tileAspectRatio CONSTANT)

public:
    using QObject::QObject;

    double tileAspectRatio() const;

    Q_INVOKABLE int gridColumns(double windowWidth) const;
    Q_INVOKABLE QColor accentColor(const QString &categoryId, const QColor &primary) const;
    Q_INVOKABLE QColor background(const QString &colorKey, bool dark, const QColor &surfaceContainerHighest) const;
    Q_INVOKABLE bool isPending(double id) const { return id < 0; }
    // A built-in category as {id, name (stored), localizedName, icon, color}; empty for any other id.
    Q_INVOKABLE QVariantMap builtInCategory(const QString &categoryId) const;
    // The eleven built-in categories, in order, as above.
    Q_INVOKABLE QVariantList defaultCategories() const;
    // The note palette in order: {key ("" for the default), name, light, dark}.
    Q_INVOKABLE QVariantList colorOptions() const;
    // The glyphs a new category can take, in the dialog's order.
    Q_INVOKABLE QStringList newCategoryIcons() const;
};

} // namespace tavrix
