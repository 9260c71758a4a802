#pragma once

// Set-up shared by the tests that put screens in a window.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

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

// The visible item of that name under root (depth first), or null; popups are included when root is the
// window's root item (windowRoot).
inline QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

// The item above the window's content: the content and the overlay holding open popups.
inline QQuickItem *windowRoot(QQuickWindow *window)
{
    return window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
}

// The application's main window loaded in `engine`, resized when a size is given, shown and active; null
// when it did not load or activate.
inline QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, QSize size = {})
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TavrixNotes/Main.qml")));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return nullptr;
    if (size.isValid())
        window->resize(size);
    window->requestActivate();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

} // namespace tavrix::test
