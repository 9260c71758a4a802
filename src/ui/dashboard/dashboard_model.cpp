/*
 * Feeds the dashboard page: it gathers a snapshot from the notes controller, has the calculator
 * work out the figures and turns them into rows of ready text and colours. recompute() runs on a
 * controller change, a language change or a new clock, and hands over to takeFigures(), directly
 * or through a pool thread for a large first pass. takeFigures() stores the figures and builds the
 * row lists, and its signals lead to the publish methods, which fill the RowsModel objects. The
 * agenda and the month grid follow the selected and focused dates and are rebuilt without a new
 * pass.
 */
#include "ui/dashboard/dashboard_model.h"

#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "models/note_category.h"
#include "state/notes_controller.h"
#include "ui/common/controller_binding.h"

#include <QColor>
#include <QCoreApplication>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

namespace tavrix {

namespace {

// Built anew on each call, so a text formatted after a language switch comes out in the new
// language.
LocaleFormat currentFormat() { return LocaleFormat(LocaleFormat::appLocale(S::currentLanguage())); }

QString titleOrUntitled(const Note &note) { return note.title.isEmpty() ? S::of().untitled() : note.title; }

// The sizes of the favourite, pinned and archived collections (as the controller lists them: a trashed note
// in none, an archived one only in the archive), counted over the held notes without copying them.
void countCollections(const NotesController &c, DashboardInput &input)
{
    const auto set = [](const IdSet &ids) { return QSet<qint64>(ids.cbegin(), ids.cend()); };
    const QSet<qint64> favorites = set(c.favoriteIds()), pinned = set(c.pinnedIds()),
                       archived = set(c.archivedIds()), trashed = set(c.trashedIds());
    for (const Note &n : c.allNotes()) {
        if (trashed.contains(n.id))
            continue;
        if (archived.contains(n.id)) {
            ++input.archived;
            continue;
        }
        // contains() adds 0 or 1, and a note that is both favourite and pinned counts in both.
        input.favorites += favorites.contains(n.id);
        input.pinned += pinned.contains(n.id);
    }
}

// A day number's date at noon local time, for formatting.
DateTime dayAsDateTime(qint64 day)
{
    const QDate d = LocalDays::toDate(day);
    // Noon exists even on days when the clocks skip midnight, as they do in some time zones; the
    // current time stands in if the fields do not form a date.
    return DateTime::fromFields(d.year(), d.month(), d.day(), 12, 0, 0, 0, false).value_or(DateTime::nowLocal());
}

} // namespace

// The names given to each RowsModel match the keys of the row maps built further down, so a key
// renamed in a map has to be renamed here as well.
DashboardModel::DashboardModel(QObject *parent)
    : QObject(parent), m_clock([] { return DateTime::nowLocal(); }),
      m_activityRows(new RowsModel({"count", "fraction", "dayLabel"}, this)),
      m_categoryRowsModel(new RowsModel({"categoryId", "name", "categoryColor=color", "count", "fraction"}, this)),
      m_deviceRowsModel(new RowsModel({"name", "count", "before", "total"}, this)),
      m_upcomingRows(new RowsModel({"noteId", "title", "dateText"}, this)),
      m_recentRows(new RowsModel({"noteId", "title", "dateText", "icon", "categoryColor=color", "builtIn"}, this)),
      m_agendaRows(new RowsModel({"noteId", "title", "dateText", "icon", "categoryColor=color", "builtIn"}, this)),
      m_monthGrid(new RowsModel({"year", "month", "day", "dayText", "inMonth", "today", "weekend"}, this)),
      m_weekdays(new RowsModel({"name", "weekend"}, this))
{
    // Connected first, so the rows are new before anything else hears of the change.
    connect(this, &DashboardModel::figuresChanged, this, &DashboardModel::publishFigures);
    connect(this, &DashboardModel::agendaChanged, this, &DashboardModel::publishAgenda);
    connect(this, &DashboardModel::focusedDateChanged, this, &DashboardModel::publishMonth);
    // The weekday heads and the day numbers are in the language's words and digits.
    connect(S::notifier(), &StringsNotifier::languageChanged, this, [this] {
        m_weekdays->setRows(weekdayHeads());
        publishMonth();
    });
    m_weekdays->setRows(weekdayHeads());
    m_selectedDate = m_focusedDate = QDate::currentDate();
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &DashboardModel::recompute);
    // No controller is set yet, so this pass runs at once on empty input and publishes zero
    // figures.
    recompute();
}

void DashboardModel::setController(NotesController *controller)
{
    if (!followController(m_controller, controller, this, &DashboardModel::recompute))
        return;
    recompute();
    emit controllerChanged();
}

void DashboardModel::setClock(std::function<DateTime()> clock)
{
    m_clock = std::move(clock);
    const auto f = m_clock().toLocal().fields();
    m_selectedDate = m_focusedDate = QDate(int(f.year), f.month, f.day);
    recompute();
}

qsizetype DashboardModel::s_backgroundChars = DashboardModel::kBackgroundChars;

void DashboardModel::setBackgroundThreshold(qsizetype characters) { s_backgroundChars = characters; }

void DashboardModel::recompute()
{
    // The calculator is in use on a pool thread until takeFigures() runs, so nothing here may
    // touch it. However many changes arrive meanwhile, the one flag leads to one further pass with
    // the latest state.
    if (m_computing) {
        m_computeAgain = true;  // once the pass in the background is in
        return;
    }
    DashboardInput input;
    if (m_controller) {
        input.allNotes = m_controller->allNotes();
        if (m_controller->listsSearchResults()) {
            // Search results may include notes that are not held, so they cannot be given as
            // positions and go in as a list of their own, with visible left unset.
            input.notes = m_controller->notes();
        } else {
            // Positions in the held list, which is shared rather than copied.
            input.notes = input.allNotes;
            QList<int> &visible = input.visible.emplace();
            // constData() does not detach, so the address stays that of the shared storage and the
            // subtraction gives a position: the fourth held note gives 3. This needs forEachNote()
            // to pass references into that same list, not copies.
            const Note *first = input.notes.constData();
            m_controller->forEachNote([&](const Note &n) {
                Q_ASSERT(&n >= first && &n < first + input.notes.size());
                visible.append(int(&n - first));
            });
        }
        countCollections(*m_controller, input);
        input.pending = m_controller->pendingCount();
    }
    const DateTime now = m_clock().toLocal();
    if (m_calculator->isEmpty() && m_controller) {
        // The first pass works out every visible note's figures (word counts are the held contents', days
        // and dates are computed): over a large collection that is done off the user-interface thread, and
        // the page shows at once with the figures following.
        qsizetype characters = 0;
        const auto add = [&](const Note &n) { characters += n.content.utf16Length(); };
        if (input.visible)
            for (const int i : std::as_const(*input.visible))
                add(input.notes.at(i));
        else
            std::for_each(input.notes.cbegin(), input.notes.cend(), add);
        if (characters > s_backgroundChars) {
            m_computing = true;
            QPointer<DashboardModel> self(this);
            // The task owns the moved input and its own copy of the calculator pointer, and works
            // on nothing else of the model. self is tested only in the queued call, on the
            // application object's thread.
            QThreadPool::globalInstance()->start([self, calculator = m_calculator, input = std::move(input), now] {
                auto figures = std::make_shared<DashboardFigures>(calculator->compute(input, now));
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, figures] {
                        if (self)
                            self->takeFigures(std::move(*figures));
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
    }
    takeFigures(m_calculator->compute(input, now));
}

void DashboardModel::takeFigures(DashboardFigures figures)
{
    m_computing = false;
    m_figures = std::move(figures);
    const DashboardFigures &f = m_figures;
    const LocaleFormat format = currentFormat();
    const S s = S::of();

    m_activity.clear();
    for (int i = 0; i < DashboardFigures::kActivityDays; ++i) {
        // With a busiest day of 8 notes, a day with 2 gets 0.25; the divisor of at least 1 gives 0
        // for a fortnight without notes.
        m_activity.append(QVariantMap{
            {QStringLiteral("count"), f.activity[i]},
            {QStringLiteral("fraction"), double(f.activity[i]) / std::max(f.activityMax, 1)},
            {QStringLiteral("dayLabel"), format.formatSkeleton(dayAsDateTime(f.activityDays[i]), QStringLiteral("d"))},
        });
    }

    m_categoryRows.clear();
    for (const auto &row : f.categories) {
        const auto builtIn = NoteCategory::findById(row.key);
        // A key that findById() does not know is shown under the uncategorized name in gray, but
        // keeps its own categoryId. The fraction is of all held notes, so 3 of 12 gives 0.25, and
        // the rows shown add up to less than 1 when the calculator has cut some off.
        m_categoryRows.append(QVariantMap{
            {QStringLiteral("categoryId"), row.key},
            {QStringLiteral("name"), builtIn ? builtIn->name : s.uncategorized()},
            {QStringLiteral("color"), builtIn ? QColor::fromRgba(builtIn->color) : QColor(Qt::gray)},
            {QStringLiteral("count"), row.count},
            {QStringLiteral("fraction"), std::clamp(double(row.count) / std::max(f.categoryTotal, 1), 0.0, 1.0)},
        });
    }

    m_deviceRows.clear();
    for (const auto &row : f.devices)
        m_deviceRows.append(QVariantMap{
            {QStringLiteral("name"), row.key.isEmpty() ? s.unknownTerminal() : row.key},
            {QStringLiteral("count"), row.count},
        });

    m_upcoming.clear();
    for (int i : f.upcoming) {
        if (m_upcoming.size() == kUpcomingRows)
            break;
        const Note &n = f.notes.at(i);
        m_upcoming.append(QVariantMap{
            {QStringLiteral("noteId"), n.id},
            {QStringLiteral("title"), titleOrUntitled(n)},
            {QStringLiteral("dateText"),
             format.formatSkeletons(n.dueDate->toLocal(), {QStringLiteral("MMMMd"), QStringLiteral("Hm")})},
        });
    }

    m_recent.clear();
    for (int i : f.recent)
        m_recent.append(noteLine(f.notes.at(i)));

    // Agenda rows are built later from the event indexes, so the id at each index is kept; the
    // notes themselves are let go below.
    m_figureIds.resize(f.notes.size());
    for (qsizetype i = 0; i < f.notes.size(); ++i)
        m_figureIds[i] = f.notes.at(i).id;
    // f.notes is this same list and is empty from here on. Keeping it could hold a share of the
    // controller's list and force a full copy at its next change.
    m_figures.notes = {};

    ++m_revision;
    rebuildAgenda();
    emit figuresChanged();
    // The flag is cleared before the new pass: a direct pass comes back through here and would
    // otherwise find it set and repeat without end.
    if (std::exchange(m_computeAgain, false))
        recompute();
}

QVariantMap DashboardModel::noteLine(const Note &note) const
{
    const auto builtIn = NoteCategory::findById(note.categoryId);
    return QVariantMap{
        {QStringLiteral("noteId"), note.id},
        {QStringLiteral("title"), titleOrUntitled(note)},
        {QStringLiteral("dateText"),
         currentFormat().formatSkeletons(note.createdAt.toLocal(), {QStringLiteral("MMMd"), QStringLiteral("Hm")})},
        {QStringLiteral("builtIn"), bool(builtIn)},
        {QStringLiteral("icon"), builtIn ? builtIn->icon : QString()},
        {QStringLiteral("color"), builtIn ? QColor::fromRgba(builtIn->color) : QColor()},
    };
}

void DashboardModel::rebuildAgenda()
{
    m_agenda.clear();
    if (m_selectedDate.isValid()) {
        const QList<int> rows = m_figures.eventsOn(LocalDays::fromDate(m_selectedDate));
        for (int i : rows) {
            if (m_agenda.size() == kAgendaRows)
                break;
            // The note is looked up afresh, so the line shows its present title. An id found
            // nowhere adds no line and takes none of the kAgendaRows places.
            const qint64 id = m_figureIds.value(i);
            const Note *held = m_controller ? m_controller->heldNote(id) : nullptr;
            if (held) {
                m_agenda.append(noteLine(*held));
            } else if (const std::optional<Note> found = m_controller ? m_controller->noteById(id) : std::nullopt) {
                m_agenda.append(noteLine(*found));  // a search result the controller does not hold
            }
        }
    }
    emit agendaChanged();
}

void DashboardModel::publishFigures()
{
    m_activityRows->setRows(m_activity);
    m_categoryRowsModel->setRows(m_categoryRows);
    // The ring's section of a row: the counts before it, of the total.
    int total = 0;
    for (const auto &row : m_figures.devices)
        total += row.count;
    // Works on a copy; toMap() returns a copy too, hence the write back to row. Counts of 5, 3 and
    // 2 give before 0, 5 and 8 with total 10, and total covers only the device rows the calculator
    // kept.
    QVariantList devices = m_deviceRows;
    int before = 0;
    for (QVariant &row : devices) {
        QVariantMap map = row.toMap();
        map.insert(QStringLiteral("before"), before);
        map.insert(QStringLiteral("total"), total);
        before += map.value(QStringLiteral("count")).toInt();
        row = map;
    }
    m_deviceRowsModel->setRows(devices);
    m_upcomingRows->setRows(m_upcoming);
    m_recentRows->setRows(m_recent);
    if (QDate::currentDate() != m_gridToday)  // today's circle moves
        publishMonth();
}

void DashboardModel::publishAgenda() { m_agendaRows->setRows(m_agenda); }

void DashboardModel::publishMonth()
{
    m_gridToday = QDate::currentDate();
    m_monthGrid->setRows(monthCells(focusedYear(), focusedMonth()));
}

QString DashboardModel::wordsText() const { return currentFormat().formatCompact(double(m_figures.words)); }

void DashboardModel::setSelectedDate(QDate date)
{
    if (!date.isValid() || date == m_selectedDate)
        return;
    m_selectedDate = date;
    // The focus follows the selection, so the month grid shows the chosen day's month; moving the
    // focus alone leaves the selection as it was.
    setFocusedDate(date);
    rebuildAgenda();
}

void DashboardModel::setFocusedDate(QDate date)
{
    if (!date.isValid() || date == m_focusedDate)
        return;
    m_focusedDate = date;
    emit focusedDateChanged();
}

QString DashboardModel::agendaTitle() const
{
    if (!m_selectedDate.isValid())
        return {};
    return currentFormat().formatSkeleton(dayAsDateTime(LocalDays::fromDate(m_selectedDate)), QStringLiteral("MMMMEEEEd"));
}

QString DashboardModel::monthTitle(int year, int month) const
{
    // The 15th exists in every month, so only a year or month out of range gives the empty title.
    const auto dt = DateTime::fromFields(year, month, 15, 12, 0, 0, 0, false);
    return dt ? currentFormat().formatSkeleton(*dt, QStringLiteral("yMMMM")) : QString();
}

QVariantList DashboardModel::monthCells(int year, int month) const
{
    const LocaleFormat format = currentFormat();
    const QDate today = QDate::currentDate();
    QVariantList out;
    // Qt numbers the days from Monday 1 to Sunday 7, so 6 and above is the weekend.
    for (const QDate &d : LocalDays::mondayGrid(year, month))
        out << QVariantMap{{QStringLiteral("year"), d.year()},
                           {QStringLiteral("month"), d.month()},
                           {QStringLiteral("day"), d.day()},
                           {QStringLiteral("dayText"), format.formatInteger(d.day())},
                           {QStringLiteral("inMonth"), d.month() == month},
                           {QStringLiteral("today"), d == today},
                           {QStringLiteral("weekend"), d.dayOfWeek() >= 6}};
    return out;
}

QVariantList DashboardModel::weekdayHeads() const
{
    const LocaleFormat format = currentFormat();
    QVariantList out;
    for (int i = 0; i < 7; ++i) {
        // 2024-01-01 was a Monday.
        const auto dt = DateTime::fromFields(2024, 1, 1 + i, 12, 0, 0, 0, false);
        out << QVariantMap{{QStringLiteral("name"), dt ? format.formatSkeleton(*dt, QStringLiteral("EEE")) : QString()},
                           {QStringLiteral("weekend"), i >= 5}};
    }
    return out;
}

int DashboardModel::eventCount(int year, int month, int day) const
{
    const QDate d(year, month, day);
    // Counts every event of the day, also those beyond the agenda's limit; a date that does not
    // exist, such as 30 February, gives 0.
    return d.isValid() ? int(m_figures.events.value(LocalDays::fromDate(d)).size()) : 0;
}

} // namespace tavrix
