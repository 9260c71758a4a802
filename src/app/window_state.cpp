/*
 * Keeps the window's geometry as one CBOR map in the profile's store. Restoring checks the stored
 * size against the window's limits, then applies size, position and maximised state in turn;
 * saving builds the same map from the live window. Failures caught while restoring or writing are
 * logged as warnings, so a store that cannot be used leaves the window as it was created.
 */
#include "window_state.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"

#include <QCborMap>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QScreen>

Q_LOGGING_CATEGORY(lcWindowState, "tavrix.app.window")

namespace {

const QString kBox = QStringLiteral("window_v1");
const QString kKey = QStringLiteral("geometry");

// Tests a strip 40 pixels high along the top of the frame: a 600 pixel high frame at y = 50 is cut
// to rows 50 to 89. A window whose lower part alone reaches a screen is refused, because it could
// not be dragged back by its title bar.
bool onSomeScreen(const QRect &frame)
{
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(frame.adjusted(0, 0, 0, -frame.height() + 40)))
            return true;  // its title bar shows on this screen
    return false;
}

} // namespace

void restoreWindowState(QQuickWindow *window)
{
    if (!window)
        return;
    try {
        tavrix::StoreBootstrap::ensureInitialized();
        const QCborMap stored = tavrix::Store::instance().read(kBox, kKey).toMap();
        const int w = int(stored.value(QStringLiteral("width")).toInteger());
        const int h = int(stored.value(QStringLiteral("height")).toInteger());
        if (w < window->minimumWidth() || h < window->minimumHeight() || w > 20000 || h > 20000)
            return;  // never written, or not a size this window can have
        window->resize(w, h);
        const QCborValue x = stored.value(QStringLiteral("x"));
        const QCborValue y = stored.value(QStringLiteral("y"));
        if (x.isInteger() && y.isInteger()) {
            const QRect frame(int(x.toInteger()), int(y.toInteger()), w, h);
            if (onSomeScreen(frame))
                window->setPosition(frame.topLeft());
        }
        // Comes last, so that the size and position set above are the ones the window has before
        // it is maximised.
        if (stored.value(QStringLiteral("maximized")).toBool())
            window->setVisibility(QWindow::Maximized);
    } catch (const std::exception &e) {
        qCWarning(lcWindowState).noquote() << "[Window] Size and place not read:" << e.what();
    }
}

void saveWindowState(const QQuickWindow *window)
{
    if (!window)
        return;
    const bool maximized = window->visibility() == QWindow::Maximized;
    // A maximised window keeps the size it had before, for when it is restored.
    QCborMap map;
    map.insert(QStringLiteral("width"), window->width());
    map.insert(QStringLiteral("height"), window->height());
    map.insert(QStringLiteral("x"), window->x());
    map.insert(QStringLiteral("y"), window->y());
    map.insert(QStringLiteral("maximized"), maximized);
    // The four geometry values of the last save replace the maximised ones. Keys absent there, as
    // on a first save, keep the current values.
    if (maximized) {
        const QCborMap before = tavrix::Store::instance().read(kBox, kKey).toMap();
        for (const char *k : {"width", "height", "x", "y"})
            if (before.contains(QLatin1String(k)))
                map.insert(QLatin1String(k), before.value(QLatin1String(k)));
    }
    try {
        tavrix::StoreBootstrap::ensureInitialized();
        tavrix::Store::instance().write(kBox, kKey, map);
    } catch (const std::exception &e) {
        qCWarning(lcWindowState).noquote() << "[Window] Size and place not kept:" << e.what();
    }
}
