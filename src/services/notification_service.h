#pragma once

#include "models/date_time.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tavrix {

class DesktopNotifier;

// Reminders at notes' due dates: at most one per note id. The schedule is kept in the store, so a
// reminder survives a restart; one that fell due while the program was closed is shown at the next start.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kBox = "reminders_v1";

    // The process-wide instance (D-Bus notifier, system clock), created at first use.
    static NotificationService &instance();

    NotificationService(std::unique_ptr<DesktopNotifier> notifier, std::function<DateTime()> clock,
                        QObject *parent = nullptr);
    ~NotificationService() override;

    // Loads the stored schedule, shows what fell due meanwhile and arms the timer. Idempotent.
    void initialize();

    // Nothing when the due date is in the past; replaces the reminder of the same id.
    // The notification shows the title (or "Untitled") as its summary and the text as its body.
    void scheduleReminder(qint64 noteId, const DateTime &dueDate, const QString &text, const QString &title = {});
    void cancelReminder(qint64 noteId);

    // Notes received from the server (a listing, a hub event) carry reminders set on other devices: each
    // one due later is scheduled (or moved), and a note of the list whose reminder was removed loses its
    // own. One store write for the whole list.
    struct NoteReminder
    {
        qint64 noteId;
        std::optional<DateTime> due;  // none: no reminder
        QString text;
        QString title;
    };
    void followNotes(const QList<NoteReminder> &notes);

    // Off: reminders stay scheduled, but one falling due is taken off the schedule without being shown.
    void setShowing(bool on) { m_showing = on; }
    bool isShowing() const { return m_showing; }

    // The reminder text of a note's content: the Markdown as plain text on one line (no heading marks,
    // list marks, emphasis, code fences, link targets), its first 47 characters and "..." when longer
    // than 50.
    static QString reminderText(const QString &content);

    struct Scheduled { DateTime due; QString text; QString title; };
    QHash<qint64, Scheduled> scheduled() const { return m_scheduled; }

signals:
    void reminderShown(qint64 noteId, const QString &text);
    // The user activated a reminder's notification (or its "open" action): show that note.
    void openRequested(qint64 noteId);

private:
    void persist();
    void persistShown();
    void activated(quint32 platformId);
    void closed(quint32 platformId);
    void arm();
    void fireDue();

    std::unique_ptr<DesktopNotifier> m_notifier;
    std::function<DateTime()> m_clock;
    QHash<qint64, Scheduled> m_scheduled;
    // note id -> platform id of the visible notification; kept in the store, so that activating a
    // notification an earlier run showed still finds its note
    QHash<qint64, quint32> m_shown;
    QTimer *m_timer;
    bool m_initialized = false;
    bool m_showing = true;
};

} // namespace tavrix
