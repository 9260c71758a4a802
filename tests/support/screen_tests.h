#pragma once

// Set-up shared by the tests that put screens in a window.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStyleHints>

namespace tavrix::test {

// Dates in UTC, Qt Quick's software renderer, the application's style, and long presses after 50 ms so
// tests do not wait for the real threshold.
inline void prepareScreenTests()
{
    qputenv("TZ", "UTC");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(50);
}

// The first item named `name` in the visual tree below `from` (depth first), or null.
inline QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace tavrix::test
