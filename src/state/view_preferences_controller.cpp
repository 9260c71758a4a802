/*
 * Mirrors the stored list or grid choice in one field and signals when it changes.
 * loadPreferences() fills the field and setViewMode() changes and stores it; the toggles and
 * chooseGrid() end in setViewMode().
 */
#include "state/view_preferences_controller.h"

#include "cache/store.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcViewPrefs, "tavrix.viewprefs")

namespace tavrix {

ViewPreferencesController::ViewPreferencesController(bool autoLoad, QObject *parent) : QObject(parent)
{
    if (autoLoad) {
        QTimer::singleShot(0, this, [this] {
            // Caught here because an exception must not escape into Qt's event loop; the mode in
            // the field stays.
            try {
                loadPreferences();
            } catch (const StoreError &e) {
                qCWarning(lcViewPrefs).noquote() << "[ViewPreferences] load failed:" << e.message();
            }
        });
    }
}

QString ViewPreferencesController::viewModeName() const
{
    return isGrid() ? QStringLiteral("grid") : QStringLiteral("list");
}

void ViewPreferencesController::loadPreferences()
{
    const NotesViewMode before = m_viewMode;
    m_viewMode = SettingsCache::readViewMode();
    if (m_viewMode != before)
        emit changed();
}

void ViewPreferencesController::setViewMode(NotesViewMode mode)
{
    const NotesViewMode before = m_viewMode;
    m_viewMode = mode;
    // Written even when the mode is unchanged; only the signal depends on a difference.
    SettingsCache::writeViewMode(mode);
    if (m_viewMode != before)
        emit changed();
}

void ViewPreferencesController::toggleViewMode()
{
    // Goes straight to setViewMode(), so a StoreError reaches the caller.
    setViewMode(m_viewMode == NotesViewMode::list ? NotesViewMode::grid : NotesViewMode::list);
}

void ViewPreferencesController::chooseGrid(bool grid)
{
    try {
        setViewMode(grid ? NotesViewMode::grid : NotesViewMode::list);
    } catch (const StoreError &e) {
        qCWarning(lcViewPrefs).noquote() << "[ViewPreferences] setViewMode failed:" << e.message();
        emit storeFailed(e.message());
    }
}

// Goes through chooseGrid(), so a write failure ends in storeFailed() instead of an exception.
void ViewPreferencesController::toggle() { chooseGrid(!isGrid()); }

} // namespace tavrix
