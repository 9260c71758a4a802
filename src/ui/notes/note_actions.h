#pragma once

#include "state/notes_controller.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tavrix {


// The notes controller's operations and figures for the note screens. Operations that wait for the server
// run on their own; `finished` names the operation when it is over (also after a failure, which the
// controller reports in lastError).
class NoteActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString categoryFilter READ categoryFilter NOTIFY changed)
    Q_PROPERTY(QVariantMap categoryCounts READ categoryCounts NOTIFY changed)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)

public:
    explicit NoteActions(QObject *parent = nullptr);

    NotesController *controller() const;
    void setController(NotesController *controller);

    int activeCount() const;
    bool loading() const;
    QString query() const;
    QString categoryFilter() const;
    QVariantMap categoryCounts() const;
    // The controller's categories: {id, name, localizedName, icon, color}.
    QVariantList categories() const;

    Q_INVOKABLE bool isPinned(double id) const;
    Q_INVOKABLE bool isFavorite(double id) const;

    Q_INVOKABLE void setQuery(const QString &text);
    // An empty id shows every note.
    Q_INVOKABLE void setCategoryFilter(const QString &categoryId);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void togglePin(double id);
    Q_INVOKABLE void toggleFavorite(double id);
    Q_INVOKABLE void toggleArchive(double id);
    Q_INVOKABLE void moveToTrash(double id);
    Q_INVOKABLE void restoreFromTrash(double id);
    Q_INVOKABLE void autoCategorizeAll();
    Q_INVOKABLE void addCategory(const QString &name, const QString &icon);
    Q_INVOKABLE void deleteCategory(const QString &id);
    // A text or Markdown file dropped on the page: {title, content} when it is a .md/.txt/.markdown of at
    // most maxDroppedFileBytes in valid UTF-8 (title: its first heading, else the file's base name), else
    // an empty map.
    Q_INVOKABLE static QVariantMap readNoteFile(const QUrl &file);
    // readNoteFile, then a new note of it through the controller; false when the file is refused.
    Q_INVOKABLE bool addNoteFromFile(const QUrl &file);
    static constexpr qint64 maxDroppedFileBytes = 1024 * 1024;

signals:
    void controllerChanged();
    void changed();
    void finished(const QString &operation);

private:
    void run(QCoro::Task<> task, const QString &operation);

    QPointer<NotesController> m_controller;
    // The counts over every held note, worked out again only after a change of notes (not of the query).
    mutable QVariantMap m_categoryCounts;
    mutable bool m_countsStale = true;
};

} // namespace tavrix
