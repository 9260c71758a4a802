#pragma once

#include "models/date_time.h"
#include "ui/dashboard/dashboard_figures.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrix {

class NotesController;

// The dashboard's figures over a notes controller: worked out once each time the controller reports a
// change (and when the language changes), each time with a fresh reading of the clock. The page only lays
// them out. Rows for the page's lists are small maps; dates are in the current language.
class DashboardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(int revision READ revision NOTIFY figuresChanged)
    Q_PROPERTY(int totalNotes READ totalNotes NOTIFY figuresChanged)
    Q_PROPERTY(int newNotes READ newNotes NOTIFY figuresChanged)
    Q_PROPERTY(int favorites READ favorites NOTIFY figuresChanged)
    Q_PROPERTY(int pinned READ pinned NOTIFY figuresChanged)
    Q_PROPERTY(int archived READ archived NOTIFY figuresChanged)
    Q_PROPERTY(QString wordsText READ wordsText NOTIFY figuresChanged)
    Q_PROPERTY(int pending READ pending NOTIFY figuresChanged)
    Q_PROPERTY(int overdue READ overdue NOTIFY figuresChanged)
    Q_PROPERTY(int categorized READ categorized NOTIFY figuresChanged)
    Q_PROPERTY(int reminders READ reminders NOTIFY figuresChanged)
    Q_PROPERTY(int createdToday READ createdToday NOTIFY figuresChanged)
    Q_PROPERTY(int weekly READ weekly NOTIFY figuresChanged)
    Q_PROPERTY(int monthly READ monthly NOTIFY figuresChanged)
    Q_PROPERTY(int totalPlan READ totalPlan NOTIFY figuresChanged)
    // {count, fraction (of the largest, 0 when all are 0), dayLabel}, oldest first.
    Q_PROPERTY(QVariantList activity READ activity NOTIFY figuresChanged)
    // {categoryId, name, color, count, fraction}.
    Q_PROPERTY(QVariantList categoryRows READ categoryRows NOTIFY figuresChanged)
    // {name, count}.
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY figuresChanged)
    // {noteId, title, dateText}: the first upcoming reminders.
    Q_PROPERTY(QVariantList upcoming READ upcoming NOTIFY figuresChanged)
    // {noteId, title, dateText, icon, color, builtIn}: the newest notes.
    Q_PROPERTY(QVariantList recent READ recent NOTIFY figuresChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY agendaChanged)
    Q_PROPERTY(QDate focusedDate READ focusedDate WRITE setFocusedDate NOTIFY focusedDateChanged)
    Q_PROPERTY(int selectedYear READ selectedYear NOTIFY agendaChanged)
    Q_PROPERTY(int selectedMonth READ selectedMonth NOTIFY agendaChanged)  // 1..12
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY agendaChanged)
    Q_PROPERTY(int focusedYear READ focusedYear NOTIFY focusedDateChanged)
    Q_PROPERTY(int focusedMonth READ focusedMonth NOTIFY focusedDateChanged)  // 1..12
    // The selected day's notes (created or due that day), as recent's rows, the first few only.
    Q_PROPERTY(QVariantList agenda READ agenda NOTIFY agendaChanged)
    Q_PROPERTY(QString agendaTitle READ agendaTitle NOTIFY agendaChanged)

public:
    static constexpr int kAgendaRows = 5;
    static constexpr int kUpcomingRows = 4;
    static constexpr qsizetype kBackgroundChars = 4'000'000;

    explicit DashboardModel(QObject *parent = nullptr);

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    QObject *controllerObject() const;
    void setControllerObject(QObject *controller);
    // The current time (the machine's clock unless set); read once per recomputation.
    void setClock(std::function<DateTime()> clock);

    const DashboardFigures &figures() const { return m_figures; }
    int revision() const { return m_revision; }
    int totalNotes() const { return m_figures.total; }
    int newNotes() const { return m_figures.newNotes; }
    int favorites() const { return m_figures.favorites; }
    int pinned() const { return m_figures.pinned; }
    int archived() const { return m_figures.archived; }
    QString wordsText() const;
    int pending() const { return m_figures.pending; }
    int overdue() const { return m_figures.overdue; }
    int categorized() const { return m_figures.categorized; }
    int reminders() const { return m_figures.reminders; }
    int createdToday() const { return m_figures.createdToday; }
    int weekly() const { return m_figures.weekly; }
    int monthly() const { return m_figures.monthly; }
    int totalPlan() const { return m_figures.totalPlan(); }
    QVariantList activity() const { return m_activity; }
    QVariantList categoryRows() const { return m_categoryRows; }
    QVariantList deviceRows() const { return m_deviceRows; }
    QVariantList upcoming() const { return m_upcoming; }
    QVariantList recent() const { return m_recent; }
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(QDate date);
    QDate focusedDate() const { return m_focusedDate; }
    void setFocusedDate(QDate date);
    int selectedYear() const { return m_selectedDate.year(); }
    int selectedMonth() const { return m_selectedDate.month(); }
    int selectedDay() const { return m_selectedDate.day(); }
    int focusedYear() const { return m_focusedDate.year(); }
    int focusedMonth() const { return m_focusedDate.month(); }
    // A tap on a day: it becomes the selected and the focused day.
    Q_INVOKABLE void selectDay(int year, int month, int day) { setSelectedDate(QDate(year, month, day)); }
    // Paging the calendar: the focused day moves, the selection stays.
    Q_INVOKABLE void focusDay(int year, int month, int day) { setFocusedDate(QDate(year, month, day)); }
    QVariantList agenda() const { return m_agenda; }
    QString agendaTitle() const;

    // The title of a month in the calendar ("March 2026").
    Q_INVOKABLE QString monthTitle(int year, int month) const;
    // The calendar's six weeks from Monday: {year, month (1..12), day, dayText (the locale's digits, as in
    // the month title), inMonth, today, weekend}.
    Q_INVOKABLE QVariantList monthCells(int year, int month) const;
    // The weekday heads from Monday: {name (the locale's short name), weekend}.
    Q_INVOKABLE QVariantList weekdayHeads() const;
    // Marker dots of a day in the calendar: its notes created or due that day.
    Q_INVOKABLE int eventCount(int year, int month, int day) const;

    // Works everything out again (the controller's change does this). The first pass over notes whose
    // texts hold more characters than the threshold runs on a worker thread; the figures change when it
    // is done (and any change meanwhile is worked in then).
    void recompute();
    bool computing() const { return m_computing; }
    static void setBackgroundThreshold(qsizetype characters);

signals:
    void controllerChanged();
    void figuresChanged();
    void agendaChanged();
    void focusedDateChanged();

private:
    void takeFigures(DashboardFigures figures);
    QVariantMap noteLine(const Note &note) const;
    void rebuildAgenda();

    QPointer<NotesController> m_controller;
    std::function<DateTime()> m_clock;
    // Shared with the worker thread of a first pass, and used here only when none runs.
    std::shared_ptr<DashboardCalculator> m_calculator = std::make_shared<DashboardCalculator>();
    bool m_computing = false, m_computeAgain = false;
    static qsizetype s_backgroundChars;
    // The figures of the last pass. Its notes are let go once the pass is shown (they may be the controller's
    // own list, which the controller would otherwise copy at its next change); the agenda finds its notes by
    // these ids, one per index of the figures.
    DashboardFigures m_figures;
    QList<qint64> m_figureIds;
    int m_revision = 0;
    QVariantList m_activity, m_categoryRows, m_deviceRows, m_upcoming, m_recent, m_agenda;
    QDate m_selectedDate, m_focusedDate;
};

} // namespace tavrix
