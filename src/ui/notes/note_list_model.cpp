#include "ui/notes/note_list_model.h"

#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "ui/notes/note_text.h"
#include "state/notes_controller.h"

#include <QSet>

#include <algorithm>

namespace tavrix {

namespace {

// Past this many moves a reordered list is cheaper to reset than to move row by row.
constexpr int maxMoves = 64;

QString formatDate(const DateTime &dt, const QString &pattern)
{
    return LocaleFormat(LocaleFormat::appLocale(S::currentLanguage())).formatPattern(dt.toLocal(), pattern);
}

} // namespace

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent), m_clock([] { return DateTime::nowUtc(); })
{
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &NoteListModel::refreshDates);
}

NotesController *NoteListModel::controller() const { return m_controller; }
QObject *NoteListModel::controllerObject() const { return m_controller; }

void NoteListModel::setControllerObject(QObject *controller)
{
    setController(qobject_cast<NotesController *>(controller));
}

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

QList<Note> NoteListModel::collectionNotes() const
{
    if (!m_controller)
        return {};
    switch (m_collection) {
    case Visible: return m_controller->notes();
    case Pinned: return m_controller->pinnedNotes();
    case Favorites: return m_controller->favoriteNotes();
    case Archived: return m_controller->archivedNotes();
    case Trashed: return m_controller->trashedNotes();
    }
    return {};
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

NoteListModel::Row NoteListModel::rowFor(const Note &note) const
{
    return Row{0, note, m_controller->isPinned(note.id), m_controller->isFavorite(note.id),
               m_controller->getNoteColor(note.id), m_controller->getNoteCategory(note.id), {}};
}

void NoteListModel::resetTo(QList<Row> rows)
{
    const bool countChanges = rows.size() != size();
    beginResetModel();
    m_rows.clear();
    for (Row &r : rows)
        m_rows.push_back(std::make_unique<Row>(std::move(r)));
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void NoteListModel::setRow(int at, Row row)
{
    Row &held = *m_rows[size_t(at)];
    if (held == row) {
        // An unchanged row keeps what was worked out from its text; a record equal but not shared (a
        // refresh) is adopted, so the next comparison is a pointer check.
        held.order = row.order;
        if (!held.note.content.isSharedWith(row.note.content)) {
            row.shown = std::move(held.shown);
            held = std::move(row);
        }
        return;
    }
    held = std::move(row);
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
    const bool listed = at < size() && rowAt(at).note.id == id;
    const Note *held = m_controller->heldNote(id);
    if (held && inCollection(*held)) {
        Row row = rowFor(*held);
        row.order = *order;
        if (listed) {
            setRow(at, std::move(row));
        } else {
            beginInsertRows({}, at, at);
            m_rows.insert(m_rows.begin() + at, std::make_unique<Row>(std::move(row)));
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
    QList<Row> target;
    m_keyed = false;
    if (m_controller) {
        const QList<Note> notes = collectionNotes();
        target.reserve(notes.size());
        for (const Note &n : notes)
            target.append(rowFor(n));
        // The order keys, for the changes of single notes that follow.
        m_epoch = m_controller->orderEpoch();
        m_keyed = m_epoch != 0 && !(m_collection == Visible && m_controller->listsSearchResults());
        for (qsizetype i = 0; m_keyed && i < target.size(); ++i) {
            const std::optional<qint64> order = m_controller->orderKey(target.at(i).note.id);
            m_keyed = order.has_value();
            target[i].order = order.value_or(0);
        }
    }
    const int before = count();
    const auto idAt = [this](qsizetype i) { return m_rows[size_t(i)]->note.id; };

    // 1. Rows whose note left the collection, in runs from the end.
    QSet<qint64> targetIds;
    for (const Row &r : target)
        targetIds.insert(r.note.id);
    for (int i = size() - 1; i >= 0;) {
        if (targetIds.contains(idAt(i))) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !targetIds.contains(idAt(first - 1)))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Notes new to the collection, at their place in the target order.
    QSet<qint64> haveIds;
    for (const auto &r : m_rows)
        haveIds.insert(r->note.id);
    // A repeated id in the controller's list cannot be followed row by row.
    if (targetIds.size() != target.size() || haveIds.size() != size()) {
        resetTo(std::move(target));
        if (before != count())
            emit countChanged();
        return;
    }
    for (int i = 0; i < target.size(); ++i) {
        if (haveIds.contains(target.at(i).note.id))
            continue;
        int last = i;
        while (last + 1 < target.size() && !haveIds.contains(target.at(last + 1).note.id))
            ++last;
        beginInsertRows({}, i, last);
        std::vector<std::unique_ptr<Row>> run;
        for (int k = i; k <= last; ++k)
            run.push_back(std::make_unique<Row>(target.at(k)));
        m_rows.insert(m_rows.begin() + i, std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        endInsertRows();
        i = last;
    }

    // 3. The same notes in another order: move row by row, or reset when most of the list moved.
    int moves = 0;
    for (int i = 0; i < target.size(); ++i) {
        if (idAt(i) == target.at(i).note.id)
            continue;
        if (++moves > maxMoves) {
            beginResetModel();
            m_rows.clear();
            for (const Row &r : std::as_const(target))
                m_rows.push_back(std::make_unique<Row>(r));
            endResetModel();
            break;
        }
        int from = i + 1;
        while (idAt(from) != target.at(i).note.id)
            ++from;
        beginMoveRows({}, from, from, {}, i);
        std::unique_ptr<Row> moving = std::move(m_rows[size_t(from)]);
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + i, std::move(moving));
        endMoveRows();
    }

    // 4. Changed records and per-device state.
    for (int i = 0; i < target.size(); ++i)
        setRow(i, target.at(i));
    if (before != count())
        emit countChanged();
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

const Note *NoteListModel::noteAt(int row) const
{
    return row >= 0 && row < size() ? &rowAt(row).note : nullptr;
}

int NoteListModel::indexOfId(qint64 id) const
{
    if (m_keyed && m_controller && m_controller->orderEpoch() == m_epoch) {
        if (const std::optional<qint64> order = m_controller->orderKey(id)) {
            const int at = lowerBound(*order);
            return at < size() && rowAt(at).note.id == id ? at : -1;
        }
    }
    for (int i = 0; i < size(); ++i)
        if (rowAt(i).note.id == id)
            return i;
    return -1;
}

qint64 NoteListModel::idAt(int row) const
{
    const Note *n = noteAt(row);
    return n ? n->id : 0;
}

void NoteListModel::refreshDates()
{
    if (m_rows.empty())
        return;
    emit dataChanged(index(0), index(size() - 1),
                     {RelativeDateRole, RelativeDateShortRole, DueDateTextRole, DueDateShortRole});
}

const NoteListModel::Shown &NoteListModel::shownOf(const Row &row) const
{
    if (!row.shown) {
        auto shown = std::make_shared<Shown>();
        shown->title = NoteText::preview(row.note.title);
        shown->content = NoteText::preview(row.note.content);
        shown->tags = NoteText::tags(row.note.content, shownTags);
        shown->readingMinutes = NoteText::readingMinutes(row.note.content);
        row.shown = std::move(shown);
    }
    return *row.shown;
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    const Row &row = rowAt(index.row());
    const Note &n = row.note;
    switch (role) {
    case IdRole: return n.id;
    case TitleRole: return shownOf(row).title;
    case ContentRole: return shownOf(row).content;
    case CreatedAtRole: return n.createdAt.toQDateTime();
    case RelativeDateRole:
        return NoteText::relativeDate(n.createdAt, m_clock(), S::of(), NoteText::DateStyle::Card);
    case RelativeDateShortRole:
        return NoteText::relativeDate(n.createdAt, m_clock(), S::of(), NoteText::DateStyle::Tile);
    case ReadingMinutesRole: return shownOf(row).readingMinutes;
    case TagsRole: return shownOf(row).tags;
    case PinnedRole: return row.pinned;
    case FavoriteRole: return row.favorite;
    case PendingRole: return NoteText::isPending(n.id);
    case VoiceRole: return n.isVoiceNote;
    case AiSummaryRole: return n.aiSummary.value_or(QString());
    case ImagePathsRole: return n.imagePaths.value_or(QStringList());
    case HasReminderRole: return n.dueDate.has_value() && n.isReminderSet;
    case DueDateRole: return n.dueDate ? n.dueDate->toQDateTime() : QDateTime();
    case DueDateTextRole: return n.dueDate ? formatDate(*n.dueDate, QStringLiteral("d MMM HH:mm")) : QString();
    case DueDateShortRole: return n.dueDate ? formatDate(*n.dueDate, QStringLiteral("d MMM")) : QString();
    case ColorKeyRole: return row.color.value_or(QString());
    case CategoryIdRole: return row.category.value_or(QString());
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
