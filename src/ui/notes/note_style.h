#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavrix {

// A built-in category as a note's card shows it; all empty (id "") for any other category.
struct CategoryLook
{
    Q_GADGET
    QML_VALUE_TYPE(categoryLook)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)  // as stored
    Q_PROPERTY(QString localizedName MEMBER localizedName)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QColor color MEMBER color)

public:
    QString id;
    QString name;
    QString localizedName;
    QString icon;
    QColor color;
};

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
    // The built-in category of this id; an empty one for any other id.
    Q_INVOKABLE tavrix::CategoryLook builtInCategory(const QString &categoryId) const;
    // The eleven built-in categories, in order, as {id, name (stored), localizedName, icon, color}.
    Q_INVOKABLE QVariantList defaultCategories() const;
    // The note palette in order: {key ("" for the default), name, light, dark}.
    Q_INVOKABLE QVariantList colorOptions() const;
    // The glyphs a new category can take, in the dialog's order.
    Q_INVOKABLE QStringList newCategoryIcons() const;
};

} // namespace tavrix
