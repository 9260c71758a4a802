#pragma once

#include "ui/notes/note_list_model.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tavrix {

class NotesController;

// What the archive, favourites and trash pages differ in besides their texts: which notes, how many grid
// columns, which rows their options sheet has, and their operations on the notes controller. Operations
// that wait for the server report their outcome by signal (only while this object exists).
class CollectionActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(NoteListModel::Collection collection READ collection NOTIFY kindChanged)

public:
    enum Kind { Archive, Favorites, Trash };
    Q_ENUM(Kind)

    explicit CollectionActions(QObject *parent = nullptr);

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    QObject *controllerObject() const;
    void setControllerObject(QObject *controller);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    NoteListModel::Collection collection() const;

    // Grid columns at a window width: archive and trash always 2; favourites 4 above 1200, 3 above 820,
    // else 2.
    Q_INVOKABLE int columns(double windowWidth) const;
    static int columns(Kind kind, double windowWidth);

    // The options sheet's rows for a note, in order, with the pin and favourite states of now:
    // {action, glyph, text, danger, dividerBefore, outlined}. Actions: "unarchive", "favorite", "pin", "category",
    // "color", "edit", "trash", "restore", "delete".
    Q_INVOKABLE QVariantList optionRows(double id) const;

    Q_INVOKABLE QString noteTitle(double id) const;
    // This device's choices; empty for none.
    Q_INVOKABLE QString categoryOf(double id) const;
    Q_INVOKABLE QString colorOf(double id) const;

    Q_INVOKABLE void togglePin(double id);
    Q_INVOKABLE void toggleFavorite(double id);
    Q_INVOKABLE void toggleArchive(double id);
    // An empty id removes the category.
    Q_INVOKABLE void setCategory(double id, const QString &categoryId);
    Q_INVOKABLE void setColor(double id, const QString &colorKey);
    Q_INVOKABLE void moveToTrash(double id);
    Q_INVOKABLE void restore(double id);
    Q_INVOKABLE void permanentlyDelete(double id);

signals:
    void controllerChanged();
    void kindChanged();
    void movedToTrash(bool ok, double noteId);
    void restored();
    void permanentlyDeleted(bool ok);

private:
    QCoro::Task<> moveToTrashTask(qint64 id);
    QCoro::Task<> restoreTask(qint64 id);
    QCoro::Task<> permanentlyDeleteTask(qint64 id);

    QPointer<NotesController> m_controller;
    Kind m_kind = Archive;
};

} // namespace tavrix
