/*
 * Places notes with a due date on local calendar days and keeps the focused day, the selected day
 * and the tiles of the day shown. Notes enter m_byDay in recompute, and dot counts and tiles are
 * read from there. Two signals feed the row models: viewChanged refills the days of the week
 * views, while revisionChanged hands over m_dayNotes, so rebuildDayNotes has to run before bump.
 */
#include "ui/calendar/calendar_model.h"

#include "l10n/app_strings.h"
#include "l10n/category_names.h"
#include "l10n/locale_format.h"
#include "models/note_category.h"
#include "state/notes_controller.h"
#include "ui/common/controller_binding.h"

#include <QColor>

#include <algorithm>
#include <QLocale>
#include <QRegularExpression>

namespace tavrix {

namespace {

QString currentLocale() { return LocaleFormat::appLocale(S::currentLanguage()); }

QDate clampToRange(QDate d)
{
    // std::clamp returns a reference to one of its arguments, and both limits are temporaries
    // here. Returning by value copies the date before they are gone.
    return std::clamp(d, CalendarModel::firstDate(), CalendarModel::lastDate());
}

// "#rrggbb" as that opaque colour; a palette key as its dark tone; none (or unreadable): invalid, the
// page's primary colour.
QColor noteColor(const std::optional<QString> &color)
{
    if (!color || color->isEmpty())
        return {};
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (hex.match(*color).hasMatch())
        return QColor(*color);
    for (const NoteColorOption &o : NoteColors::options())
        if (o.key == color)
            return QColor::fromRgba(o.dark);
    return {};
}

QString oneLine(const QString &text)
{
    QString line = text.left(240);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

} // namespace

CalendarModel::CalendarModel(QObject *parent)
    : QObject(parent), m_clock([] { return DateTime::nowLocal(); }),
      m_weekDaysRows(new RowsModel({"year", "month", "day", "inRange"}, this)),
      m_dayNotesRows(new RowsModel({"noteId", "title", "content", "timeText", "tileColor=color", "hasBadge", "badgeName",
                                    "badgeColor"},
                                   this))
{
    // Connected first, so the rows are new before anything else hears of the change.
    connect(this, &CalendarModel::viewChanged, this, [this] { m_weekDaysRows->setRows(weekDays()); });
    connect(this, &CalendarModel::revisionChanged, this, [this] { m_dayNotesRows->setRows(m_dayNotes); });
    // No signal is needed at this point: the format starts as Month, for which weekDays is empty,
    // and the tiles wait for a recompute.
    m_today = m_focused = m_selected = clampToRange(QDate::currentDate());
    connect(S::notifier(), &StringsNotifier::languageChanged, this, [this] {
        emit viewChanged();
        recompute();
    });
}

void CalendarModel::setController(NotesController *controller)
{
    if (!followController(m_controller, controller, this, &CalendarModel::recompute))
        return;
    recompute();
    emit controllerChanged();
}

void CalendarModel::setClock(std::function<DateTime()> clock)
{
    m_clock = std::move(clock);
    m_focused = m_selected = clampToRange(LocalDays::toDate(m_days.localDay(m_clock())));
    emit viewChanged();
    recompute();
}

void CalendarModel::recompute()
{
    m_byDay.clear();
    if (m_controller) {
        // Appending in the controller's order keeps that order within each day. The dueDate test
        // is also what lets rebuildDayNotes dereference the field unchecked.
        for (const Note &n : m_controller->allNotes())
            if (n.dueDate && !n.isTrashed)
                m_byDay[m_days.localDay(*n.dueDate)].append(n);
    }
    // Read from the clock on each recompute, so after midnight today moves on with the next one.
    m_today = LocalDays::toDate(m_days.localDay(m_clock()));
    rebuildDayNotes();
    bump();
}

void CalendarModel::bump()
{
    ++m_revision;
    emit revisionChanged();
}

QList<Note> CalendarModel::notesOn(QDate day) const
{
    return day.isValid() ? m_byDay.value(LocalDays::fromDate(day)) : QList<Note>();
}

void CalendarModel::rebuildDayNotes()
{
    m_dayNotes.clear();
    const S s = S::of();
    const LocaleFormat format(currentLocale());
    const QList<NoteCategory> categories = m_controller ? m_controller->categories() : QList<NoteCategory>();
    for (const Note &n : notesOn(shownDate())) {
        QVariantMap tile{
            {QStringLiteral("noteId"), n.id},
            {QStringLiteral("title"), n.title.isEmpty() ? s.untitled() : n.title},
            {QStringLiteral("content"), oneLine(n.content)},
            {QStringLiteral("timeText"), format.formatSkeleton(n.dueDate->toLocal(), QStringLiteral("Hm"))},
            {QStringLiteral("color"), noteColor(n.color)},
            {QStringLiteral("hasBadge"), false},
            {QStringLiteral("badgeName"), QString()},
            {QStringLiteral("badgeColor"), QColor()},
        };
        // The badge names the note's category, or the first one when the id is unknown; "uncategorized"
        // is no category.
        if (n.categoryId && *n.categoryId != u"uncategorized" && !categories.isEmpty()) {
            // Points into the local categories list, which outlives the loop; first() relies on
            // the isEmpty test above.
            const NoteCategory *category = &categories.first();
            for (const NoteCategory &c : categories)
                if (c.id == *n.categoryId) {
                    category = &c;
                    break;
                }
            tile.insert(QStringLiteral("hasBadge"), true);
            tile.insert(QStringLiteral("badgeName"), localizedCategoryName(s, category->id, category->name));
            tile.insert(QStringLiteral("badgeColor"), QColor::fromRgba(category->color));
        }
        m_dayNotes.append(tile);
    }
}

int CalendarModel::dotCount(int year, int month, int day) const
{
    const QDate d(year, month, day);
    // Five notes on a day give 3 dots; a day without notes or an invalid date gives 0.
    return std::min<int>(kMaxDots, int(notesOn(d).size()));
}

bool CalendarModel::isToday(int year, int month, int day) const { return QDate(year, month, day) == m_today; }

bool CalendarModel::isSelected(int year, int month, int day) const
{
    return m_selected.isValid() && QDate(year, month, day) == m_selected;
}

bool CalendarModel::inRange(int year, int month, int day)
{
    const QDate d(year, month, day);
    return d.isValid() && d >= firstDate() && d <= lastDate();
}

bool CalendarModel::selectDay(int year, int month, int day)
{
    if (!inRange(year, month, day))
        return false;
    m_selected = m_focused = QDate(year, month, day);
    emit viewChanged();
    rebuildDayNotes();
    bump();
    return true;
}

void CalendarModel::setFormat(Format format)
{
    if (format == m_format)
        return;
    m_format = format;
    emit viewChanged();
}

void CalendarModel::cycleFormat()
{
    setFormat(m_format == Month ? TwoWeeks : m_format == TwoWeeks ? Week : Month);
}

std::pair<QDate, QDate> CalendarModel::shownSpan() const
{
    if (m_format == Month) {
        const QDate first(m_focused.year(), m_focused.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    const int firstWeekday = QLocale(currentLocale()).firstDayOfWeek();
    // Steps back to the first day of the week. On a Wednesday (3) with Monday first (1), (3 - 1 +
    // 7) % 7 is 2 days back; with Sunday first (7) it is 3. Without the + 7 the Sunday case would
    // give -4 and move the start forward.
    const QDate start = m_focused.addDays(-((m_focused.dayOfWeek() - firstWeekday + 7) % 7));
    return {start, start.addDays(m_format == Week ? 6 : 13)};
}

// In week view with Monday first, the span around 1 January 2020 starts on 30 December 2019,
// already before the range, so there is no going back from it.
bool CalendarModel::canGoPrevious() const { return shownSpan().first > firstDate(); }
bool CalendarModel::canGoNext() const { return shownSpan().second < lastDate(); }

void CalendarModel::moveFocus(int direction)
{
    if (direction < 0 ? !canGoPrevious() : !canGoNext())
        return;
    QDate next;
    switch (m_format) {
    // addMonths settles on the month's last day where needed: 31 January plus one month is 28 or
    // 29 February.
    case Month: next = m_focused.addMonths(direction); break;
    case TwoWeeks: next = m_focused.addDays(14 * direction); break;
    case Week: next = m_focused.addDays(7 * direction); break;
    }
    // A permitted step can still leave the range. In the two-week view with Monday first, 10
    // January 2020 has a span from 6 January, so going back is allowed, but 14 days earlier is 27
    // December 2019; the clamp makes it 1 January 2020.
    m_focused = clampToRange(next);
    emit viewChanged();
    // A selected day keeps its tiles while the focus moves, since shownDate prefers it.
    if (!m_selected.isValid())
        rebuildDayNotes();
    bump();
}

void CalendarModel::previous() { moveFocus(-1); }
void CalendarModel::next() { moveFocus(1); }

QString CalendarModel::title() const
{
    // The 15th at noon lies far from both ends of the month, so no time zone conversion can move
    // the title into another one.
    const auto dt = DateTime::fromFields(m_focused.year(), m_focused.month(), 15, 12, 0, 0, 0, false);
    return dt ? LocaleFormat(currentLocale()).formatSkeleton(*dt, QStringLiteral("yMMMM")) : QString();
}

QString CalendarModel::localeName() const { return currentLocale(); }

QVariantList CalendarModel::weekDays() const
{
    QVariantList days;
    if (m_format == Month)
        return days;
    const auto [start, end] = shownSpan();
    // The end day is included. Days outside the range stay in the list with inRange false, so a
    // week keeps its seven entries.
    for (QDate d = start; d <= end; d = d.addDays(1))
        days.append(QVariantMap{{QStringLiteral("year"), d.year()}, {QStringLiteral("month"), d.month()},
                                {QStringLiteral("day"), d.day()},
                                {QStringLiteral("inRange"), inRange(d.year(), d.month(), d.day())}});
    return days;
}

} // namespace tavrix
