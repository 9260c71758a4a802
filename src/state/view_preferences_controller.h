#pragma once

#include "cache/settings_cache.h"

#include <QObject>

namespace tavrix {

// Whether notes are shown as a list or a grid, kept in the settings box under "view_mode".
class ViewPreferencesController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isGrid READ isGrid NOTIFY changed FINAL)
    // "list" or "grid".
    Q_PROPERTY(QString viewModeName READ viewModeName NOTIFY changed FINAL)

public:
    // With autoLoad, loadPreferences() runs once the event loop turns (failures are logged).
    explicit ViewPreferencesController(bool autoLoad = true, QObject *parent = nullptr);

    NotesViewMode viewMode() const { return m_viewMode; }
    bool isGrid() const { return m_viewMode == NotesViewMode::grid; }
    QString viewModeName() const;

    void loadPreferences();
    // Sets, stores, notifies; a write failure (StoreError) reaches the caller after the field changed.
    void setViewMode(NotesViewMode mode);
    void toggleViewMode();

    // For screens: a write failure is logged and reported through storeFailed.
    Q_INVOKABLE void chooseGrid(bool grid);
    Q_INVOKABLE void toggle();

signals:
    void changed();
    void storeFailed(const QString &message);

private:
    NotesViewMode m_viewMode = NotesViewMode::list;
};

} // namespace tavrix
