#pragma once

#include "models/date_time.h"
#include "state/notes_controller.h"
#include "ui/dashboard/dashboard_figures.h"
#include "ui/dashboard/rows_model.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrix {

// The dashboard's figures over a notes controller: worked out once each time the controller reports a
// change (and when the language changes), each time with a fresh reading of the clock. The page only lays
// them out. Rows for the page's lists are small maps, handed to QML as RowsModels (a role per key); dates
// are in the current language.
class DashboardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(int revision READ revision NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int totalNotes READ totalNotes NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int newNotes READ newNotes NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int favorites READ favorites NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int pinned READ pinned NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int archived READ archived NOTIFY figuresChanged FINAL)
    Q_PROPERTY(QString wordsText READ wordsText NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int pending READ pending NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int overdue READ overdue NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int categorized READ categorized NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int reminders READ reminders NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int createdToday READ createdToday NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int weekly READ weekly NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int monthly READ monthly NOTIFY figuresChanged FINAL)
    Q_PROPERTY(int totalPlan READ totalPlan NOTIFY figuresChanged FINAL)
    // {count, fraction (of the largest, 0 when all are 0), dayLabel}, oldest first.
    Q_PROPERTY(tavrix::RowsModel *activity READ activityModel CONSTANT FINAL)
    // {categoryId, name, color, count, fraction}.
    Q_PROPERTY(tavrix::RowsModel *categoryRows READ categoryRowsModel CONSTANT FINAL)
    // {name, count}.
    // QML's rows have two more keys for the ring: before (the counts of the rows before) and total.
    Q_PROPERTY(tavrix::RowsModel *deviceRows READ deviceRowsModel CONSTANT FINAL)
    // {noteId, title, dateText}: the first upcoming reminders.
    Q_PROPERTY(tavrix::RowsModel *upcoming READ upcomingModel CONSTANT FINAL)
    // {noteId, title, dateText, icon, color, builtIn}: the newest notes.
    Q_PROPERTY(tavrix::RowsModel *recent READ recentModel CONSTANT FINAL)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY agendaChanged FINAL)
    Q_PROPERTY(QDate focusedDate READ focusedDate WRITE setFocusedDate NOTIFY focusedDateChanged FINAL)
    Q_PROPERTY(int selectedYear READ selectedYear NOTIFY agendaChanged FINAL)
    Q_PROPERTY(int selectedMonth READ selectedMonth NOTIFY agendaChanged FINAL)  // 1..12
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY agendaChanged FINAL)
    Q_PROPERTY(int focusedYear READ focusedYear NOTIFY focusedDateChanged FINAL)
    Q_PROPERTY(int focusedMonth READ focusedMonth NOTIFY focusedDateChanged FINAL)  // 1..12
    // The selected day's notes (created or due that day), as recent's rows, the first few only.
    Q_PROPERTY(tavrix::RowsModel *agenda READ agendaModel CONSTANT FINAL)
    Q_PROPERTY(QString agendaTitle READ agendaTitle NOTIFY agendaChanged FINAL)
    // monthCells of the focused month, and weekdayHeads.
    Q_PROPERTY(tavrix::RowsModel *monthGrid READ monthGridModel CONSTANT FINAL)
    Q_PROPERTY(tavrix::RowsModel *weekdays READ weekdaysModel CONSTANT FINAL)

public:
    static constexpr int kAgendaRows = 5;
    static constexpr int kUpcomingRows = 4;
    static constexpr qsizetype kBackgroundChars = 4'000'000;

    explicit DashboardModel(QObject *parent = nullptr);

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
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
    RowsModel *activityModel() const { return m_activityRows; }
    RowsModel *categoryRowsModel() const { return m_categoryRowsModel; }
    RowsModel *deviceRowsModel() const { return m_deviceRowsModel; }
    RowsModel *upcomingModel() const { return m_upcomingRows; }
    RowsModel *recentModel() const { return m_recentRows; }
    RowsModel *agendaModel() const { return m_agendaRows; }
    RowsModel *monthGridModel() const { return m_monthGrid; }
    RowsModel *weekdaysModel() const { return m_weekdays; }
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
    // The lists as the row models hand them to QML, after each change.
    void publishFigures();
    void publishAgenda();
    void publishMonth();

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
    QDate m_gridToday;  // the day the month grid was last built on
    RowsModel *m_activityRows, *m_categoryRowsModel, *m_deviceRowsModel, *m_upcomingRows, *m_recentRows,
        *m_agendaRows, *m_monthGrid, *m_weekdays;
};

} // namespace tavrix
