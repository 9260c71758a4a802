/*
 * Turns the reminder choices of a screen into changes of the notes held by a NotesController.
 * Quick choices are worked out from one reading of the clock, while the look-up methods ask the
 * controller afresh on each call. Setting and removing a reminder both go through the coroutine
 * send, and a new dated note goes through create; both report by signal after the controller has
 * answered. Ids arrive as double and are cast to qint64 for the controller.
 */
#include "ui/notes/reminder_picker.h"

#include "state/notes_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReminderPicker, "tavrix.ui.reminders")

namespace tavrix {

ReminderPicker::ReminderPicker(QObject *parent) : QObject(parent) {}

void ReminderPicker::setController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

QDateTime ReminderPicker::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

std::optional<QDateTime> ReminderPicker::quickTime(QuickChoice choice, const QDateTime &now)
{
    const QDate today = now.date();
    switch (choice) {
    case LaterToday: {
        // Adding three hours and then dropping the minutes gives a time more than two and up to
        // three hours ahead: 15:20 becomes 18:20, then 18:00. At 18:40 the result is 21:00, still
        // offered; at 19:00 it is 22:00 and at 22:30 it falls on the next day, so neither is.
        const QDateTime later = now.addSecs(3 * 3600);
        const QDateTime atHour(later.date(), QTime(later.time().hour(), 0), now.timeSpec());
        if (atHour.date() != today || atHour.time() > QTime(21, 0))
            return std::nullopt;
        return atHour;
    }
    case TomorrowMorning:
        return QDateTime(today.addDays(1), QTime(9, 0), now.timeSpec());
    case NextWeek: {
        // On a Sunday the next Monday is tomorrow morning already: the one after it.
        const int days = 8 - today.dayOfWeek();
        // dayOfWeek counts from 1 (Monday) to 7 (Sunday): a Wednesday gives 8 - 3 = 5 days, a
        // Monday 7, and a Sunday 1, which becomes 8.
        return QDateTime(today.addDays(days == 1 ? 8 : days), QTime(9, 0), now.timeSpec());
    }
    }
    return std::nullopt;
}

QVariantList ReminderPicker::quickChoices() const
{
    QVariantList out;
    const QDateTime at = now();
    for (QuickChoice c : {LaterToday, TomorrowMorning, NextWeek})
        if (const auto when = quickTime(c, at))
            out.append(QVariant::fromValue(QuickReminder{int(c), *when}));
    return out;
}

QDateTime ReminderPicker::dueOf(double id) const
{
    if (!m_controller)
        return {};
    const auto note = m_controller->noteById(qint64(id));
    return note && note->dueDate ? note->dueDate->toQDateTime().toLocalTime() : QDateTime();
}

bool ReminderPicker::hasReminder(double id) const
{
    if (!m_controller)
        return false;
    const auto note = m_controller->noteById(qint64(id));
    return note && note->isReminderSet && note->dueDate;
}

QString ReminderPicker::noteTitle(double id) const
{
    if (!m_controller)
        return {};
    const auto note = m_controller->noteById(qint64(id));
    return note ? note->title : QString();
}

bool ReminderPicker::setReminder(double id, const QDateTime &when)
{
    if (!m_controller || !when.isValid() || !m_controller->noteById(qint64(id)))
        return false;
    // True only says that the update was started; its outcome comes through finished.
    send(qint64(id), when);
    return true;
}

bool ReminderPicker::removeReminder(double id)
{
    if (!m_controller || !m_controller->noteById(qint64(id)))
        return false;
    send(qint64(id), std::nullopt);
    return true;
}

// A `when` without a value clears both the due date and the flag. The controller's answer may
// arrive after this picker is gone, so self is checked before the signal; an exception or an empty
// answer gives ok false.
QCoro::Task<> ReminderPicker::send(qint64 id, std::optional<QDateTime> when)
{
    QPointer<ReminderPicker> self(this);
    QPointer<NotesController> controller = m_controller;
    auto note = controller->noteById(id);
    if (!note)
        co_return;
    note->dueDate = when ? std::optional<DateTime>(DateTime::fromQDateTime(when->toUTC())) : std::nullopt;
    note->isReminderSet = when.has_value();
    bool ok = false;
    try {
        ok = (co_await controller->updateNote(*note)).has_value();
    } catch (const std::exception &e) {
        qCDebug(lcReminderPicker).noquote() << "[Reminders] update failed:" << e.what();
    }
    if (self)
        emit self->finished(ok, double(id));
}

void ReminderPicker::addNoteDueOn(const QDate &day, const QString &title)
{
    if (m_controller && day.isValid())
        create(day, title);
}

// day and title are taken by value because the coroutine can outlive the references that
// addNoteDueOn was given.
QCoro::Task<> ReminderPicker::create(QDate day, QString title)
{
    QPointer<ReminderPicker> self(this);
    QPointer<NotesController> controller = m_controller;
    Note note;
    note.title = title;
    note.createdAt = DateTime::fromQDateTime(now().toUTC());
    note.dueDate = DateTime::fromQDateTime(QDateTime(day, QTime(9, 0)).toUTC());
    std::optional<Note> made;
    try {
        made = co_await controller->addNote(note);
    } catch (const std::exception &e) {
        qCDebug(lcReminderPicker).noquote() << "[Reminders] create failed:" << e.what();
    }
    if (self && made)
        emit self->created(double(made->id));
}

} // namespace tavrix
