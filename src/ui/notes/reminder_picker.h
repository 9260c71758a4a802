#pragma once

#include "state/notes_controller.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tavrix {


// One of the reminder's quick choices: which (a ReminderPicker::QuickChoice) and its time, local.
struct QuickReminder
{
    Q_GADGET
    QML_VALUE_TYPE(quickReminder)
    Q_PROPERTY(int choice MEMBER choice)
    Q_PROPERTY(QDateTime when MEMBER when)

public:
    int choice = 0;
    QDateTime when;
};

// A note's reminder for the screens: its quick choices at the time of now, setting and removing it (the
// due date with the reminder flag, sent like any other change of the note, so queued offline), and a new
// note due on a day of the calendar.
class ReminderPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    enum QuickChoice { LaterToday, TomorrowMorning, NextWeek };
    Q_ENUM(QuickChoice)

    explicit ReminderPicker(QObject *parent = nullptr);

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    // Local time; the wall clock unless set.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // In local time: later today is three hours on at the full hour, offered up to 21:00 of the same day;
    // tomorrow morning is 9:00 of the next day; next week is Monday 9:00 of the next week (on a Sunday
    // the Monday after tomorrow's).
    static std::optional<QDateTime> quickTime(QuickChoice choice, const QDateTime &now);

    // The choices offered now, in order (QuickReminder values).
    Q_INVOKABLE QVariantList quickChoices() const;
    Q_INVOKABLE QDateTime now() const;
    // The note's due date in local time; invalid when it has none.
    Q_INVOKABLE QDateTime dueOf(double id) const;
    Q_INVOKABLE bool hasReminder(double id) const;
    Q_INVOKABLE QString noteTitle(double id) const;

    // The due date `when` with the reminder flag; false (nothing sent) for an unknown note or an invalid time.
    Q_INVOKABLE bool setReminder(double id, const QDateTime &when);
    // Takes the due date and the flag away.
    Q_INVOKABLE bool removeReminder(double id);
    // A new note titled `title`, due at 9:00 of `day` without a reminder; `created` gives its id.
    Q_INVOKABLE void addNoteDueOn(const QDate &day, const QString &title);

signals:
    void controllerChanged();
    // A change was sent or queued (ok), or refused by the controller.
    void finished(bool ok, double noteId);
    void created(double noteId);

private:
    QCoro::Task<> send(qint64 id, std::optional<QDateTime> when);
    QCoro::Task<> create(QDate day, QString title);

    QPointer<NotesController> m_controller;
    std::function<QDateTime()> m_clock;
};

} // namespace tavrix
