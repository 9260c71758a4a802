#pragma once

#include "cache/note_history.h"
#include "state/notes_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tavrix {

// The trash page's notes deleted for good whose versions are still kept (newest deletion first). Restoring
// one makes its last text a new note through NotesController::addNote.
class DeletedHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *notesController READ notesController WRITE setNotesController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // While active (the page is shown) the list follows the controller's changes, and reads again on becoming so.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    enum Role {
        NoteIdRole = Qt::UserRole + 1,
        TitleRole,
        DeletedTextRole,    // when it was deleted, in the locale's format
        KeptUntilTextRole,  // "Versions kept until …"
        VersionsRole,
    };

    explicit DeletedHistoryModel(QObject *parent = nullptr);

    NotesController *notesController() const { return m_controller; }
    void setNotesController(NotesController *controller);
    bool isActive() const { return m_active; }
    void setActive(bool active);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void restoreAsNew(int row);

signals:
    void controllerChanged();
    void countChanged();
    void activeChanged();
    // ok false: the text could not be read or the note not made.
    void restoredAsNew(bool ok);

private:
    QCoro::Task<> restoreTask(NoteVersionText text);

    QPointer<NotesController> m_controller;
    QList<DeletedNoteHistory> m_notes;
    bool m_active = true;
};

} // namespace tavrix
