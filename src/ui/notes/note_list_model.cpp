#include "ui/notes/note_list_model.h"

#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "ui/notes/note_text.h"
#include "state/notes_controller.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace tavrix {

namespace {

// Past this many moves a reordered list is cheaper to reset than to move row by row.
constexpr int maxMoves = 64;

QString dayMonth(const DateTime &dt, bool withTime)
{
    return LocaleFormat(LocaleFormat::appLocale(S::currentLanguage())).formatDayMonth(dt.toLocal(), false, withTime);
}

} // namespace

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent), m_clock([] { return DateTime::nowUtc(); })
{
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &NoteListModel::refreshDates);
}

NotesController *NoteListModel::controller() const { return m_controller; }
void NoteListModel::setController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &NotesController::notesChanged, this, &NoteListModel::follow);
    resetTo({});
    sync();
    emit controllerChanged();
}

void NoteListModel::setCollection(Collection collection)
{
    if (m_collection == collection)
        return;
    m_collection = collection;
    resetTo({});
    sync();
    emit collectionChanged();
}

void NoteListModel::forEachInCollection(const std::function<void(const Note &)> &visit) const
{
    if (!m_controller)
        return;
    if (m_collection == Visible) {
        m_controller->forEachNote(visit);
        return;
    }
    for (const Note &n : m_controller->allNotes())
        if (inCollection(n))
            visit(n);
}

bool NoteListModel::inCollection(const Note &note) const
{
    switch (m_collection) {
    case Visible: return m_controller->inNotes(note);
    case Pinned: return m_controller->inPinned(note.id);
    case Favorites: return m_controller->inFavorites(note.id);
    case Archived: return m_controller->inArchived(note.id);
    case Trashed: return m_controller->inTrashed(note.id);
    }
    return false;
}

NoteListModel::State NoteListModel::stateFor(const Note &note) const
{
    return State{note, m_controller->isPinned(note.id), m_controller->isFavorite(note.id),
                 m_controller->getNoteColor(note.id), m_controller->getNoteCategory(note.id)};
}

const NoteListModel::State *NoteListModel::stateOf(const Row &row) const
{
    if (!row.state) {
        // A keyed row takes its note when first asked for; none while the controller is between a change
        // and its notice (the row goes with the notice).
        const Note *held = m_controller ? m_controller->heldNote(row.id) : nullptr;
        if (!held)
            return nullptr;
        row.state = std::make_unique<State>(stateFor(*held));
    }
    return row.state.get();
}

std::unique_ptr<NoteListModel::Row> NoteListModel::makeRow(const Entry &entry) const
{
    auto row = std::make_unique<Row>();
    row->id = entry.id;
    row->order = entry.order;
    // Rows without keys cannot find their note later (the server's search results are not held).
    if (!m_keyed)
        row->state = std::make_unique<State>(stateFor(*entry.note));
    return row;
}

void NoteListModel::resetTo(const QList<Entry> &entries)
{
    const bool countChanges = entries.size() != size();
    beginResetModel();
    m_rows.clear();
    for (const Entry &e : entries)
        m_rows.push_back(makeRow(e));
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void NoteListModel::retake(const QList<Entry> &entries, const std::vector<int> *rowOf)
{
    // Rows that stay keep what was worked out for them.
    std::unordered_map<qint64, std::unique_ptr<Row>> kept;
    std::deque<std::unique_ptr<Row>> old;
    if (rowOf) {
        old = std::move(m_rows);
    } else {
        kept.reserve(size_t(size()));
        for (auto &r : m_rows)
            kept.emplace(r->id, std::move(r));
    }
    beginResetModel();
    m_rows.clear();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &e = entries.at(i);
        std::unique_ptr<Row> row;
        if (rowOf) {
            if ((*rowOf)[size_t(i)] >= 0)
                row = std::move(old[size_t((*rowOf)[size_t(i)])]);
        } else if (auto it = kept.find(e.id); it != kept.end()) {
            row = std::move(it->second);
        }
        if (!row) {
            m_rows.push_back(makeRow(e));
            continue;
        }
        row->order = e.order;
        if (row->state || !m_keyed) {
            State state = stateFor(*e.note);
            if (!row->state || !(*row->state == state))
                row->shown.reset();
            row->state = std::make_unique<State>(std::move(state));
        }
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

void NoteListModel::setState(int at, State state)
{
    Row &held = *m_rows[size_t(at)];
    if (!held.state) {
        // Nothing was shown from it yet: nothing to tell.
        held.state = std::make_unique<State>(std::move(state));
        return;
    }
    if (*held.state == state) {
        // An unchanged row keeps what was worked out from its text; a record equal but not shared (a
        // refresh) is adopted, so the next comparison is a pointer check.
        if (!held.state->note.content.isSharedWith(state.note.content))
            *held.state = std::move(state);
        return;
    }
    *held.state = std::move(state);
    held.shown.reset();
    const QModelIndex i = index(at);
    emit dataChanged(i, i);
}

void NoteListModel::follow(const NoteListChange &change)
{
    if (change.everything || (change.visibleEverything && m_collection == Visible)) {
        sync();
        return;
    }
    if (change.ids.isEmpty() || !m_controller)
        return;
    // Row by row only over keys the rows carry, and for the visible list only while it lists the held
    // notes (the server's search results come in their own order, and are few).
    if (!m_keyed || m_controller->orderEpoch() != m_epoch
        || (m_collection == Visible && m_controller->listsSearchResults())) {
        sync();
        return;
    }
    const int before = count();
    for (const qint64 id : change.ids)
        followNote(id);
    if (before != count())
        emit countChanged();
}

int NoteListModel::lowerBound(qint64 order) const
{
    const auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), order,
                                     [](const std::unique_ptr<Row> &r, qint64 o) { return r->order < o; });
    return int(it - m_rows.cbegin());
}

void NoteListModel::followNote(qint64 id)
{
    // Every note held under these keys has one; an id without a key has no row and none to get.
    const std::optional<qint64> order = m_controller->orderKey(id);
    if (!order)
        return;
    const int at = lowerBound(*order);
    const bool listed = at < size() && rowAt(at).id == id;
    const Note *held = m_controller->heldNote(id);
    if (held && inCollection(*held)) {
        if (listed) {
            m_rows[size_t(at)]->order = *order;
            // A row not yet shown takes its note when asked.
            if (rowAt(at).state)
                setState(at, stateFor(*held));
        } else {
            beginInsertRows({}, at, at);
            m_rows.insert(m_rows.begin() + at, makeRow(Entry{id, *order, held}));
            endInsertRows();
        }
    } else if (listed) {
        beginRemoveRows({}, at, at);
        m_rows.erase(m_rows.begin() + at);
        endRemoveRows();
    }
}

void NoteListModel::sync()
{
    // The collection as the controller's own records, valid until this returns.
    QList<Entry> target;
    const bool wasKeyed = m_keyed;
    const quint64 wasEpoch = m_epoch;
    m_keyed = false;
    if (m_controller) {
        forEachInCollection([&](const Note &n) { target.append(Entry{n.id, 0, &n}); });
        // The order keys, for the changes of single notes that follow.
        m_epoch = m_controller->orderEpoch();
        m_keyed = m_epoch != 0 && !(m_collection == Visible && m_controller->listsSearchResults());
        for (qsizetype i = 0; m_keyed && i < target.size(); ++i) {
            const std::optional<qint64> order = m_controller->orderKey(target.at(i).id);
            m_keyed = order.has_value();
            target[i].order = order.value_or(0);
        }
    }
    const int before = count();
    if (before == 0) {
        // The first fill: every row is new.
        if (!target.isEmpty()) {
            beginInsertRows({}, 0, int(target.size()) - 1);
            for (const Entry &e : std::as_const(target))
                m_rows.push_back(makeRow(e));
            endInsertRows();
            emit countChanged();
        }
        return;
    }
    const auto idAt = [this](qsizetype i) { return m_rows[size_t(i)]->id; };

    // Which rows stay (by row) and which notes are new (by target entry).
    std::vector<char> rowStays(size_t(size()), 0), entryIsNew(size_t(target.size()), 0);
    // The rows and the target both ascending in the same keys: one walk beside each other finds them, and
    // no row moved (a search typed or cleared at 100,000 notes: no id sets).
    std::vector<int> rowOf;
    bool merged = m_keyed && wasKeyed && wasEpoch == m_epoch;
    if (merged) {
        for (int r = 1; merged && r < size(); ++r)
            merged = rowAt(r - 1).order < rowAt(r).order;
        for (qsizetype t = 1; merged && t < target.size(); ++t)
            merged = target.at(t - 1).order < target.at(t).order;
        rowOf.assign(size_t(target.size()), -1);
        int r = 0;
        for (qsizetype t = 0; merged && t < target.size(); ++t) {
            const Entry &e = target.at(t);
            while (r < size() && rowAt(r).order < e.order)
                ++r;
            if (r < size() && rowAt(r).order == e.order) {
                merged = rowAt(r).id == e.id;
                rowStays[size_t(r)] = 1;
                rowOf[size_t(t)] = r++;
            } else {
                entryIsNew[size_t(t)] = 1;
            }
        }
        if (!merged) {
            std::fill(rowStays.begin(), rowStays.end(), 0);
            std::fill(entryIsNew.begin(), entryIsNew.end(), 0);
        }
    }
    if (!merged) {
        QSet<qint64> targetIds, haveIds;
        targetIds.reserve(target.size());
        for (const Entry &e : std::as_const(target))
            targetIds.insert(e.id);
        haveIds.reserve(size());
        for (const auto &r : m_rows)
            haveIds.insert(r->id);
        // A repeated id in the controller's list cannot be followed row by row.
        if (targetIds.size() != target.size() || haveIds.size() != size()) {
            resetTo(target);
            if (before != count())
                emit countChanged();
            return;
        }
        for (int i = 0; i < size(); ++i)
            rowStays[size_t(i)] = targetIds.contains(idAt(i));
        for (qsizetype i = 0; i < target.size(); ++i)
            entryIsNew[size_t(i)] = !haveIds.contains(target.at(i).id);
    }
    // Past so many runs of rows that come or go (a search typed further or cleared), telling each run costs
    // a view more than taking the list anew.
    int runs = 0;
    for (int i = 0; i < size() && runs <= maxMoves; ++i)
        runs += !rowStays[size_t(i)] && (i == 0 || rowStays[size_t(i - 1)]);
    for (qsizetype i = 0; i < target.size() && runs <= maxMoves; ++i)
        runs += entryIsNew[size_t(i)] && (i == 0 || !entryIsNew[size_t(i - 1)]);
    if (runs > maxMoves) {
        retake(target, merged ? &rowOf : nullptr);
        if (before != count())
            emit countChanged();
        return;
    }

    // 1. Rows whose note left the collection, in runs from the end.
    for (int i = size() - 1; i >= 0;) {
        if (rowStays[size_t(i)]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !rowStays[size_t(first - 1)])
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Notes new to the collection, at their place in the target order.
    for (int i = 0; i < target.size(); ++i) {
        if (!entryIsNew[size_t(i)])
            continue;
        int last = i;
        while (last + 1 < target.size() && entryIsNew[size_t(last + 1)])
            ++last;
        beginInsertRows({}, i, last);
        std::vector<std::unique_ptr<Row>> run;
        for (int k = i; k <= last; ++k)
            run.push_back(makeRow(target.at(k)));
        m_rows.insert(m_rows.begin() + i, std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        endInsertRows();
        i = last;
    }

    // 3. The same notes in another order: move row by row, or reset when most of the list moved.
    int moves = 0;
    for (int i = 0; i < target.size(); ++i) {
        if (idAt(i) == target.at(i).id)
            continue;
        if (++moves > maxMoves) {
            retake(target);
            break;
        }
        int from = i + 1;
        while (idAt(from) != target.at(i).id)
            ++from;
        beginMoveRows({}, from, from, {}, i);
        std::unique_ptr<Row> moving = std::move(m_rows[size_t(from)]);
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + i, std::move(moving));
        endMoveRows();
    }

    // 4. Changed records and per-device state, of the rows shown so far.
    for (int i = 0; i < target.size(); ++i) {
        const Entry &e = target.at(i);
        m_rows[size_t(i)]->order = e.order;
        if (rowAt(i).state || !m_keyed)
            setState(i, stateFor(*e.note));
    }
    if (before != count())
        emit countChanged();
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

const Note *NoteListModel::noteAt(int row) const
{
    const State *state = row >= 0 && row < size() ? stateOf(rowAt(row)) : nullptr;
    return state ? &state->note : nullptr;
}

int NoteListModel::indexOfId(qint64 id) const
{
    if (m_keyed && m_controller && m_controller->orderEpoch() == m_epoch) {
        if (const std::optional<qint64> order = m_controller->orderKey(id)) {
            const int at = lowerBound(*order);
            return at < size() && rowAt(at).id == id ? at : -1;
        }
    }
    for (int i = 0; i < size(); ++i)
        if (rowAt(i).id == id)
            return i;
    return -1;
}

double NoteListModel::idAt(int row) const
{
    return row >= 0 && row < size() ? double(rowAt(row).id) : 0;
}

void NoteListModel::refreshDates()
{
    if (m_rows.empty())
        return;
    emit dataChanged(index(0), index(size() - 1),
                     {RelativeDateRole, RelativeDateShortRole, DueDateTextRole, DueDateShortRole});
}

const NoteListModel::Shown &NoteListModel::shownOf(const Row &row, const Note &n) const
{
    if (!row.shown) {
        auto shown = std::make_shared<Shown>();
        shown->title = NoteText::preview(n.title);
        shown->content = NoteText::preview(n.content);
        shown->tags = n.content.tags(shownTags);
        shown->readingMinutes = n.content.readingMinutes();
        row.shown = std::move(shown);
    }
    return *row.shown;
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    const Row &row = rowAt(index.row());
    if (role == IdRole)
        return row.id;
    const State *state = stateOf(row);
    if (!state)
        return {};
    const Note &n = state->note;
    switch (role) {
    case TitleRole: return shownOf(row, n).title;
    case ContentRole: return shownOf(row, n).content;
    case CreatedAtRole: return n.createdAt.toQDateTime();
    case RelativeDateRole:
        return NoteText::relativeDate(n.createdAt, m_clock(), S::of(), NoteText::DateStyle::Card);
    case RelativeDateShortRole:
        return NoteText::relativeDate(n.createdAt, m_clock(), S::of(), NoteText::DateStyle::Tile);
    case ReadingMinutesRole: return shownOf(row, n).readingMinutes;
    case TagsRole: return shownOf(row, n).tags;
    case PinnedRole: return state->pinned;
    case FavoriteRole: return state->favorite;
    case PendingRole: return NoteText::isPending(n.id);
    case VoiceRole: return n.isVoiceNote;
    case AiSummaryRole: return n.aiSummary.value_or(QString());
    case ImagePathsRole: return n.imagePaths.value_or(QStringList());
    case HasReminderRole: return n.dueDate.has_value() && n.isReminderSet;
    case DueDateRole: return n.dueDate ? n.dueDate->toQDateTime() : QDateTime();
    case DueDateTextRole: return n.dueDate ? dayMonth(*n.dueDate, true) : QString();
    case DueDateShortRole: return n.dueDate ? dayMonth(*n.dueDate, false) : QString();
    case ColorKeyRole: return state->color.value_or(QString());
    case CategoryIdRole: return state->category.value_or(QString());
    }
    return {};
}

QHash<int, QByteArray> NoteListModel::roleNames() const
{
    return {
        {IdRole, "noteId"},
        {TitleRole, "title"},
        {ContentRole, "content"},
        {CreatedAtRole, "createdAt"},
        {RelativeDateRole, "relativeDate"},
        {RelativeDateShortRole, "relativeDateShort"},
        {ReadingMinutesRole, "readingMinutes"},
        {TagsRole, "tags"},
        {PinnedRole, "pinned"},
        {FavoriteRole, "favorite"},
        {PendingRole, "pending"},
        {VoiceRole, "voiceNote"},
        {AiSummaryRole, "aiSummary"},
        {ImagePathsRole, "imagePaths"},
        {HasReminderRole, "hasReminder"},
        {DueDateRole, "dueDate"},
        {DueDateTextRole, "dueDateText"},
        {DueDateShortRole, "dueDateShort"},
        {ColorKeyRole, "colorKey"},
        {CategoryIdRole, "categoryId"},
    };
}

} // namespace tavrix
