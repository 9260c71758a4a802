#include "ui/notes/note_list_model.h"

#include "ui/common/controller_binding.h"
#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "ui/notes/note_text.h"
#include "state/notes_controller.h"

#include <QSet>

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
    if (!followController(m_controller, controller, this, &NoteListModel::sync))
        return;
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

NoteListModel::Row NoteListModel::rowFor(const Note &note) const
{
    return Row{note, m_controller->isPinned(note.id), m_controller->isFavorite(note.id),
               m_controller->getNoteColor(note.id), m_controller->getNoteCategory(note.id)};
}

void NoteListModel::resetTo(QList<Row> rows)
{
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void NoteListModel::sync()
{
    QList<Row> target;
    if (m_controller) {
        const QList<Note> notes = collectionNotes();
        target.reserve(notes.size());
        for (const Note &n : notes)
            target.append(rowFor(n));
    }
    const int before = count();

    // 1. Rows whose note left the collection, in runs from the end.
    QSet<qint64> targetIds;
    for (const Row &r : target)
        targetIds.insert(r.note.id);
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (targetIds.contains(m_rows.at(i).note.id)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !targetIds.contains(m_rows.at(first - 1).note.id))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Notes new to the collection, at their place in the target order.
    QSet<qint64> haveIds;
    for (const Row &r : m_rows)
        haveIds.insert(r.note.id);
    // A repeated id in the controller's list cannot be followed row by row.
    if (targetIds.size() != target.size() || haveIds.size() != m_rows.size()) {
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
        m_rows.insert(i, last - i + 1, Row{});
        for (int k = i; k <= last; ++k)
            m_rows[k] = target.at(k);
        endInsertRows();
        i = last;
    }

    // 3. The same notes in another order: move row by row, or reset when most of the list moved.
    int moves = 0;
    for (int i = 0; i < target.size(); ++i) {
        if (m_rows.at(i).note.id == target.at(i).note.id)
            continue;
        if (++moves > maxMoves) {
            beginResetModel();
            m_rows = target;
            endResetModel();
            break;
        }
        int from = i + 1;
        while (m_rows.at(from).note.id != target.at(i).note.id)
            ++from;
        beginMoveRows({}, from, from, {}, i);
        m_rows.move(from, i);
        endMoveRows();
    }

    // 4. Changed records and per-device state. An unchanged row keeps what was worked out from its text;
    // a record equal but not shared (a refresh) is adopted, so the next comparison is a pointer check.
    for (int i = 0; i < target.size(); ++i) {
        if (m_rows.at(i) == target.at(i)) {
            if (!m_rows.at(i).note.content.isSharedWith(target.at(i).note.content)) {
                auto shown = std::move(m_rows[i].shown);
                m_rows[i] = target.at(i);
                m_rows[i].shown = std::move(shown);
            }
            continue;
        }
        m_rows[i] = target.at(i);
        const QModelIndex at = index(i);
        emit dataChanged(at, at);
    }
    if (before != count())
        emit countChanged();
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const Note *NoteListModel::noteAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row).note : nullptr;
}

int NoteListModel::indexOfId(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).note.id == id)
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
    if (m_rows.isEmpty())
        return;
    emit dataChanged(index(0), index(int(m_rows.size()) - 1),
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
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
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
