#pragma once

#include "models/date_time.h"
#include "models/local_days.h"
#include "models/note.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tavrix {

// What the dashboard reads from the notes controller at one moment.
struct DashboardInput
{
    QList<Note> notes;     // the visible notes, in the controller's order (or see `visible`)
    QList<Note> allNotes;  // every note held (the category distribution counts all of them)
    int favorites = 0;
    int pinned = 0;
    int archived = 0;
    int pending = 0;
    // When set, the visible notes are these positions of `notes`, ascending (so `notes` can be the
    // controller's own list, shared rather than copied).
    std::optional<QList<int>> visible;
};

// Every figure of the dashboard, worked out in one pass over the notes.
struct DashboardFigures
{
    static constexpr int kActivityDays = 14;
    static constexpr int kCategoryRows = 6;
    static constexpr int kDeviceRows = 4;
    static constexpr int kRecentRows = 6;

    QList<Note> notes;  // what the indexes below point into
    int total = 0;      // visible notes
    int newNotes = 0;       // created fewer than 7 whole days before now (later than now counts)
    int favorites = 0, pinned = 0, archived = 0, pending = 0;
    qint64 words = 0;
    int overdue = 0;        // reminders due before now
    int reminders = 0;      // notes with a due date and the reminder flag
    QList<int> upcoming;    // indexes into notes: reminders due after now, earliest first
    int categorized = 0;    // notes with a category id
    int createdToday = 0;   // createdAt's stored date is today's local date

    std::array<qint64, kActivityDays> activityDays{};  // day numbers, oldest first, today last
    std::array<int, kActivityDays> activity{};
    int activityMax = 0;

    struct Count
    {
        QString key;  // category id, or device name (empty: no device name)
        int count = 0;
    };
    QList<Count> categories;  // the first rows by count, ties in first-occurrence order
    int categoryTotal = 0;    // over all rows, not only the ones kept
    QList<Count> devices;     // the same for device names

    int weekly = 0;   // due strictly within the next 7 days, reminder flag or not
    int monthly = 0;  // within the next 30 days
    int totalPlan() const { return weekly + monthly; }

    QList<int> recent;  // indexes into notes: newest createdAt first

    // Indexes into notes of the notes created or due on a local day, in the notes' order.
    QHash<qint64, QList<int>> events;
    QList<int> eventsOn(qint64 day) const { return events.value(day); }
};

// Works the figures out. Keeps what it reads from each note's text and dates between runs, so a run after
// one note changed reads only that note again.
class DashboardCalculator
{
public:
    DashboardFigures compute(const DashboardInput &input, const DateTime &now);
    // Nothing read yet: the next compute reads every note.
    bool isEmpty() const { return m_known.isEmpty(); }

    // Pieces of the content split at runs of white space.
    static int wordCount(QStringView text);

private:
    struct Known
    {
        NoteContent content;  // shared with the note: compared without decoding
        int words = 0;
        qint64 createdUs = 0;
        bool createdUtc = true;
        qint64 createdLocalDay = 0, createdStoredDay = 0;
        std::optional<qint64> dueUs;
        qint64 dueLocalDay = 0;
    };
    const Known &known(const Note &note);

    LocalDays m_days;
    QHash<qint64, Known> m_known;  // by note id
};

} // namespace tavrix
