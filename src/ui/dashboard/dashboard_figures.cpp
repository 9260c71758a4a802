/*
 * Turns one snapshot of the notes into the dashboard's figures. compute() walks the visible
 * positions once for counts, activity, events and devices, then sorts the upcoming and recent
 * indexes and counts categories over all held notes. known() supplies each note's word count and
 * day numbers from a memory kept by note id, so an unchanged note costs a comparison instead of a
 * new calculation. That memory makes compute() change the calculator, so two threads must not run
 * it on the same one at once.
 */
#include "ui/dashboard/dashboard_figures.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace tavrix {

namespace {

constexpr qint64 kUsPerSecond = 1'000'000;

// Sorts by count, largest first; equal counts keep their order.
void sortByCount(QList<DashboardFigures::Count> &rows, qsizetype keep)
{
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.count > b.count; });
    if (rows.size() > keep)
        rows.resize(keep);
}

} // namespace

int DashboardCalculator::wordCount(QStringView text)
{
    return NoteContent::wordCountOf(text);
}

const DashboardCalculator::Known &DashboardCalculator::known(const Note &note)
{
    // An entry serves only while the content, the creation instant, its UTC flag and the due
    // instant all match; the flag is compared because the same instant can fall on another stored
    // date. The returned reference points into the hash and is good only until the next insertion.
    auto it = m_known.find(note.id);
    const qint64 createdUs = note.createdAt.microsecondsSinceEpoch();
    const std::optional<qint64> dueUs =
        note.dueDate ? std::optional<qint64>(note.dueDate->microsecondsSinceEpoch()) : std::nullopt;
    if (it != m_known.end() && it->createdUs == createdUs && it->createdUtc == note.createdAt.isUtc()
        && it->dueUs == dueUs && it->content == note.content)
        return *it;
    Known k;
    k.content = note.content;
    k.words = note.content.wordCount();  // counted when the text was set
    k.createdUs = createdUs;
    k.createdUtc = note.createdAt.isUtc();
    k.createdLocalDay = m_days.localDay(note.createdAt);
    k.createdStoredDay = m_days.storedDay(note.createdAt);
    k.dueUs = dueUs;
    if (note.dueDate)
        k.dueLocalDay = m_days.localDay(*note.dueDate);
    return *m_known.insert(note.id, std::move(k));
}

DashboardFigures DashboardCalculator::compute(const DashboardInput &input, const DateTime &now)
{
    DashboardFigures f;
    f.notes = input.notes;
    QList<int> all;
    if (!input.visible) {
        all.resize(input.notes.size());
        std::iota(all.begin(), all.end(), 0);
    }
    const QList<int> &visible = input.visible ? *input.visible : all;
    f.total = int(visible.size());
    f.favorites = input.favorites;
    f.pinned = input.pinned;
    f.archived = input.archived;
    f.pending = input.pending;

    const qint64 nowUs = now.microsecondsSinceEpoch();
    const qint64 today = m_days.localDay(now);
    // With 14 days, slot 0 is today - 13 and slot 13 is today.
    for (int i = 0; i < DashboardFigures::kActivityDays; ++i)
        f.activityDays[i] = today - (DashboardFigures::kActivityDays - 1 - i);
    const qint64 firstActivityDay = f.activityDays.front();
    const qint64 weekEnd = nowUs + 604'800 * kUsPerSecond;
    const qint64 monthEnd = nowUs + 2'592'000 * kUsPerSecond;

    QHash<QString, int> deviceIndex;
    f.events.reserve(f.total / 4);
    if (m_known.isEmpty())
        m_known.reserve(f.total);
    for (const int i : visible) {
        const Note &n = input.notes.at(i);
        const Known &k = known(n);
        f.words += k.words;
        // Whole days, truncated toward zero: a createdAt after now gives 0 or less.
        if ((nowUs - k.createdUs) / LocalDays::kUsPerDay < 7)
            ++f.newNotes;
        if (n.categoryId)
            ++f.categorized;
        if (k.createdStoredDay == today)
            ++f.createdToday;
        // Both bounds keep the array index within 0 to 13: a note made today adds to slot 13, one
        // made 14 days ago to none.
        if (k.createdLocalDay >= firstActivityDay && k.createdLocalDay <= today)
            ++f.activity[k.createdLocalDay - firstActivityDay];

        f.events[k.createdLocalDay].append(i);
        if (k.dueUs) {
            // A note created and due on the same day is listed once for that day.
            if (k.dueLocalDay != k.createdLocalDay)
                f.events[k.dueLocalDay].append(i);
            if (*k.dueUs > nowUs && *k.dueUs < weekEnd)
                ++f.weekly;
            if (*k.dueUs > nowUs && *k.dueUs < monthEnd)
                ++f.monthly;
            if (n.isReminderSet) {
                ++f.reminders;
                // Due exactly now counts as neither overdue nor upcoming, though still as a
                // reminder.
                if (*k.dueUs < nowUs)
                    ++f.overdue;
                else if (*k.dueUs > nowUs)
                    f.upcoming.append(i);
            }
        }

        const QString device = n.deviceName.value_or(QString());
        auto d = deviceIndex.constFind(device);
        if (d == deviceIndex.constEnd()) {
            // The hash maps a device name to its row's position, which holds because rows are only
            // appended until the sort after the loop. Notes without a device name share the row of
            // the empty key.
            d = deviceIndex.insert(device, int(f.devices.size()));
            f.devices.append({device, 0});
        }
        ++f.devices[*d].count;
    }
    f.activityMax = *std::max_element(f.activity.begin(), f.activity.end());

    // The due dates can be dereferenced unchecked because only notes with one were added to
    // upcoming.
    std::stable_sort(f.upcoming.begin(), f.upcoming.end(), [&](int a, int b) {
        return input.notes.at(a).dueDate->isBefore(*input.notes.at(b).dueDate);
    });
    // The newest few only; equal times keep the notes' order.
    QList<int> order = visible;
    const auto kept = order.begin() + std::min<qsizetype>(DashboardFigures::kRecentRows, order.size());
    // The comparison a < b settles equal times, since partial_sort is not stable.
    std::partial_sort(order.begin(), kept, order.end(), [&](int a, int b) {
        const auto c = input.notes.at(a).createdAt.compareInstant(input.notes.at(b).createdAt);
        return c != 0 ? c > 0 : a < b;
    });
    f.recent = QList<int>(order.begin(), kept);
    sortByCount(f.devices, DashboardFigures::kDeviceRows);

    // Categories over every note held, archived and trashed ones included.
    QHash<QString, int> categoryIndex;
    for (const Note &n : input.allNotes) {
        const QString id = n.categoryId.value_or(QStringLiteral("uncategorized"));
        auto c = categoryIndex.constFind(id);
        if (c == categoryIndex.constEnd()) {
            c = categoryIndex.insert(id, int(f.categories.size()));
            f.categories.append({id, 0});
        }
        ++f.categories[*c].count;
    }
    f.categoryTotal = int(input.allNotes.size());
    sortByCount(f.categories, DashboardFigures::kCategoryRows);

    // Forget notes no longer held once the memory holds twice as many as there are.
    if (m_known.size() > 2 * (input.allNotes.size() + input.notes.size()) + 64) {
        // With 100 held notes, all visible, the limit is 2 * (100 + 100) + 64 = 464 entries, so a
        // small collection is not swept on each run.
        QSet<qint64> held;
        for (const Note &n : input.allNotes)
            held.insert(n.id);
        for (const Note &n : input.notes)
            held.insert(n.id);
        m_known.removeIf([&](const auto &it) { return !held.contains(it.key()); });
    }
    return f;
}

} // namespace tavrix
