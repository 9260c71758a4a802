#pragma once

#include "models/date_time.h"
#include "models/local_days.h"
#include "models/note.h"
#include "state/notes_controller.h"
#include "ui/dashboard/rows_model.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrix {

// The strategic calendar: every held note with a due date that is not itself trashed (archived ones too),
// placed on the local calendar day of its due date. Holds the view (month, two weeks, one week), the
// focused and the selected day, limited to 2020-01-01 .. 2030-12-31, and the tiles of the shown day.
// Regroups once each time the controller reports a change.
class CalendarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(Format format READ format WRITE setFormat NOTIFY viewChanged FINAL)
    Q_PROPERTY(QDate focusedDate READ focusedDate NOTIFY viewChanged FINAL)
    Q_PROPERTY(int focusedYear READ focusedYear NOTIFY viewChanged FINAL)
    Q_PROPERTY(int focusedMonth READ focusedMonth NOTIFY viewChanged FINAL)  // 1..12
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY viewChanged FINAL)
    // The ICU/Qt locale of the month and weekday names ("en_US", "ar_SA").
    Q_PROPERTY(QString localeName READ localeName NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY viewChanged FINAL)
    // The days of the two-week and one-week views: {year, month, day, inRange}, from the locale's first
    // weekday.
    Q_PROPERTY(tavrix::RowsModel *weekDays READ weekDaysModel CONSTANT FINAL)
    // Bumped whenever dots, today or the selection may have changed.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged FINAL)
    // {noteId, title, content, timeText, color, hasBadge, badgeName, badgeColor} of the shown day (the
    // colour as the role tileColor).
    Q_PROPERTY(tavrix::RowsModel *dayNotes READ dayNotesModel CONSTANT FINAL)

public:
    enum Format { Month, TwoWeeks, Week };
    Q_ENUM(Format)

    static QDate firstDate() { return QDate(2020, 1, 1); }
    static QDate lastDate() { return QDate(2030, 12, 31); }
    static constexpr int kMaxDots = 3;

    explicit CalendarModel(QObject *parent = nullptr);

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    // The current time (the machine's clock unless set); sets the focused and selected day to its date.
    void setClock(std::function<DateTime()> clock);

    Format format() const { return m_format; }
    void setFormat(Format format);
    QDate focusedDate() const { return m_focused; }
    int focusedYear() const { return m_focused.year(); }
    int focusedMonth() const { return m_focused.month(); }
    QDate selectedDate() const { return m_selected; }
    // The day whose notes are listed: the selected one, else the focused one.
    QDate shownDate() const { return m_selected.isValid() ? m_selected : m_focused; }
    QString title() const;
    QString localeName() const;
    bool canGoPrevious() const;
    bool canGoNext() const;
    QVariantList weekDays() const;
    int revision() const { return m_revision; }
    QVariantList dayNotes() const { return m_dayNotes; }
    RowsModel *weekDaysModel() const { return m_weekDaysRows; }
    RowsModel *dayNotesModel() const { return m_dayNotesRows; }

    // The notes due on a day, in the controller's order.
    QList<Note> notesOn(QDate day) const;
    Q_INVOKABLE int dotCount(int year, int month, int day) const;
    Q_INVOKABLE bool isToday(int year, int month, int day) const;
    Q_INVOKABLE bool isSelected(int year, int month, int day) const;
    static bool inRange(int year, int month, int day);
    // Selects a day in range (false, nothing changed, otherwise); it becomes the focused day too.
    Q_INVOKABLE bool selectDay(int year, int month, int day);
    // Moves the focused day by one month, two weeks or one week, within the range.
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // Month, two weeks, one week, month, ...
    Q_INVOKABLE void cycleFormat();

    void recompute();

signals:
    void controllerChanged();
    void viewChanged();
    void revisionChanged();

private:
    void moveFocus(int direction);
    // First and last day the current view shows around the focused day.
    std::pair<QDate, QDate> shownSpan() const;
    void rebuildDayNotes();
    void bump();

    QPointer<NotesController> m_controller;
    std::function<DateTime()> m_clock;
    LocalDays m_days;
    QHash<qint64, QList<Note>> m_byDay;
    Format m_format = Month;
    QDate m_focused, m_selected, m_today;
    int m_revision = 0;
    QVariantList m_dayNotes;
    RowsModel *m_weekDaysRows, *m_dayNotesRows;
};

} // namespace tavrix
