#pragma once

#include "models/date_time.h"
#include "models/note.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrix {

class NotesController;

// One collection of the notes controller (the visible notes, pinned, favourites, archive or trash) as a list
// for views. Rows share the controller's note records; every role is worked out when a view asks for it.
// Follows the controller's `changed` with row inserts, removals, moves and data changes, and resets only
// when the list was reordered wholesale.
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(Collection collection READ collection WRITE setCollection NOTIFY collectionChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Collection { Visible, Pinned, Favorites, Archived, Trashed };
    Q_ENUM(Collection)

    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,             // the note's title, possibly empty
        ContentRole,           // the note's content, possibly empty
        CreatedAtRole,         // QDateTime
        RelativeDateRole,      // "5 mins ago", ..., "6 Dec 2026"
        RelativeDateShortRole, // the same with "6 Dec" for older notes
        ReadingMinutesRole,
        TagsRole,              // all tags, in order
        PinnedRole,
        FavoriteRole,
        PendingRole,           // not on the server yet (negative id)
        VoiceRole,
        AiSummaryRole,         // empty when none
        ImagePathsRole,        // QStringList
        HasReminderRole,       // a due date with the reminder set
        DueDateRole,           // QDateTime, invalid when none
        DueDateTextRole,       // "d MMM HH:mm"
        DueDateShortRole,      // "d MMM"
        ColorKeyRole,          // this device's colour choice, empty for none
        CategoryIdRole,        // this device's category choice, empty for none
    };

    explicit NoteListModel(QObject *parent = nullptr);

    NotesController *controller() const;
    void setController(NotesController *controller);
    QObject *controllerObject() const;
    void setControllerObject(QObject *controller);
    Collection collection() const { return m_collection; }
    void setCollection(Collection collection);
    int count() const { return int(m_rows.size()); }

    // The time that relative dates count from (now unless set).
    void setClock(std::function<DateTime()> clock) { m_clock = std::move(clock); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a note id, or -1.
    Q_INVOKABLE int indexOfId(qint64 id) const;
    Q_INVOKABLE qint64 idAt(int row) const;
    // Redraws the relative dates (called once a minute by the page).
    Q_INVOKABLE void refreshDates();

    const Note *noteAt(int row) const;

signals:
    void controllerChanged();
    void collectionChanged();
    void countChanged();

private:
    struct Row
    {
        Note note;
        bool pinned = false;
        bool favorite = false;
        std::optional<QString> color;
        std::optional<QString> category;
        bool operator==(const Row &) const = default;
    };

    QList<Note> collectionNotes() const;
    Row rowFor(const Note &note) const;
    void sync();
    void resetTo(QList<Row> rows);

    QPointer<NotesController> m_controller;
    Collection m_collection = Visible;
    QList<Row> m_rows;
    std::function<DateTime()> m_clock;
};

} // namespace tavrix
