#pragma once

#include "models/date_time.h"
#include "models/note.h"
#include "state/notes_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrix {

struct NoteListChange;

// One collection of the notes controller (the visible notes, pinned, favourites, archive or trash) as a list
// for views. A row is the note's id and order key until a view first asks for it; then it takes the
// controller's record (shared, not deep-copied) and its per-device state, so opening a list of 100,000 notes
// touches only the ids. A view gets what a card shows, never a whole note: the title and content cut to
// NoteText::preview, the first tags. What is read from the text (previews, tags, reading time) is worked
// out once per row when a view first asks, and kept while the note is unchanged; the content is held
// compactly, so the preview and the tags decode only its start and the reading time is the content's own. Follows the controller's `notesChanged`: a change of a few notes takes only their rows (each
// found by the controller's order key, a binary search), a change of everything compares the whole
// collection; both say what changed with row inserts, removals, moves and data changes, and reset only
// when the list was reordered wholesale.
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(Collection collection READ collection WRITE setCollection NOTIFY collectionChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Collection { Visible, Pinned, Favorites, Archived, Trashed };
    Q_ENUM(Collection)

    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,             // the start of the note's title (NoteText::preview), possibly empty
        ContentRole,           // the start of the note's content (NoteText::preview), possibly empty
        CreatedAtRole,         // QDateTime
        RelativeDateRole,      // "5 mins ago", ..., "6 Dec 2026"
        RelativeDateShortRole, // the same with "6 Dec" for older notes
        ReadingMinutesRole,    // of the whole content
        TagsRole,              // the first shownTags tags, in order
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

    // Tags a card shows (a tile shows two of them).
    static constexpr int shownTags = 3;
    static_assert(shownTags <= NoteContent::heldTags, "a row's tags are read from where the held ones end");

    explicit NoteListModel(QObject *parent = nullptr);

    NotesController *controller() const;
    void setController(NotesController *controller);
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
    // A number, as QML's note ids are (Qt 6.4's QML compiler takes no qint64 result).
    Q_INVOKABLE double idAt(int row) const;
    // Redraws the relative dates (called once a minute by the page).
    Q_INVOKABLE void refreshDates();

    const Note *noteAt(int row) const;

signals:
    void controllerChanged();
    void collectionChanged();
    void countChanged();

private:
    // What the cards show of a note's text.
    struct Shown
    {
        QString title, content;
        QStringList tags;
        int readingMinutes = 1;
    };
    // A note's state as a row shows it.
    struct State
    {
        Note note;
        bool pinned = false;
        bool favorite = false;
        std::optional<QString> color;
        std::optional<QString> category;
        bool operator==(const State &other) const = default;
    };
    struct Row
    {
        qint64 id = 0;
        qint64 order = 0;  // the controller's order key (when m_keyed)
        // Taken from the controller when a view first asks (rows under keys), or when the row is made.
        mutable std::unique_ptr<State> state;
        mutable std::shared_ptr<const Shown> shown;  // worked out from the state's note on first use
    };
    // A note of the collection while it is being synchronised: the controller's own record.
    struct Entry
    {
        qint64 id = 0;
        qint64 order = 0;
        const Note *note = nullptr;
    };

    const Shown &shownOf(const Row &row, const Note &note) const;
    void forEachInCollection(const std::function<void(const Note &)> &visit) const;
    bool inCollection(const Note &note) const;
    State stateFor(const Note &note) const;
    // The row's state, taken now if it was not yet; null when the controller does not hold the note.
    const State *stateOf(const Row &row) const;
    std::unique_ptr<Row> makeRow(const Entry &entry) const;
    void follow(const NoteListChange &change);
    // Takes the note's current state: its row updated, inserted at its place or removed.
    void followNote(qint64 id);
    // The first row whose order key is not below `order`.
    int lowerBound(qint64 order) const;
    void sync();
    void resetTo(const QList<Entry> &entries);
    // The rows reset to these entries, those that stay kept with what was worked out for them; `rowOf`, when
    // given, is each entry's row (-1: new), else rows are found by id.
    void retake(const QList<Entry> &entries, const std::vector<int> *rowOf = nullptr);
    // A row shown before and now different is announced; one not shown yet takes it silently.
    void setState(int at, State state);
    int size() const { return int(m_rows.size()); }
    const Row &rowAt(int at) const { return *m_rows[size_t(at)]; }

    QPointer<NotesController> m_controller;
    Collection m_collection = Visible;
    // Rows by pointer: an insert or removal moves pointers, at most half of them (at the front, none).
    std::deque<std::unique_ptr<Row>> m_rows;
    bool m_keyed = false;   // the rows carry the order keys of m_epoch
    quint64 m_epoch = 0;
    std::function<DateTime()> m_clock;
};

} // namespace tavrix
