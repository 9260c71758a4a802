#include "ui/board/board_model.h"

#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "state/notes_controller.h"
#include "ui/common/controller_binding.h"

#include <QColor>
#include <QQmlEngine>

#include <utility>

namespace tavrix {

namespace {

// A card shows three lines: a long content is cut well before layout.
constexpr int kContentChars = 300;

} // namespace

// ---- BoardColumnModel

int BoardColumnModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_notes.size());
}

QVariant BoardColumnModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Note &n = m_notes.at(index.row());
    switch (role) {
    case NoteIdRole: return n.id;
    case TitleRole: return n.title;
    case ContentRole: return n.content.left(kContentChars);
    case DateTextRole: {
        auto it = m_dates.constFind(index.row());
        if (it == m_dates.constEnd())
            it = m_dates.insert(index.row(), LocaleFormat(LocaleFormat::appLocale(S::currentLanguage()))
                                                 .formatSkeleton(n.createdAt.toLocal(), QStringLiteral("yMd")));
        return *it;
    }
    case ReminderRole: return n.isReminderSet;
    }
    return {};
}

QHash<int, QByteArray> BoardColumnModel::roleNames() const
{
    return {{NoteIdRole, "noteId"}, {TitleRole, "title"}, {ContentRole, "content"},
            {DateTextRole, "dateText"}, {ReminderRole, "reminder"}};
}

void BoardColumnModel::setNotes(QList<Note> notes)
{
    if (notes == m_notes)
        return;
    beginResetModel();
    m_notes = std::move(notes);
    m_dates.clear();
    endResetModel();
}

void BoardColumnModel::refreshDates()
{
    m_dates.clear();
    if (!m_notes.isEmpty())
        emit dataChanged(index(0), index(int(m_notes.size()) - 1), {DateTextRole});
}

// ---- BoardModel

QList<BoardModel::Column> BoardModel::group(const QList<Note> &notes, const QList<NoteCategory> &categories)
{
    const QString general = QString::fromLatin1(kGeneralKey);
    QList<Column> columns;
    columns.reserve(categories.size() + 1);
    columns.append(Column{general, QString(), 0xFF9E9E9E, true, {}});
    QHash<QString, qsizetype> byId;
    for (const NoteCategory &c : categories) {
        // A repeated id keeps its first column.
        if (byId.contains(c.id))
            continue;
        byId.insert(c.id, columns.size());
        columns.append(Column{c.id, c.name, c.color, false, {}});
    }
    for (const Note &n : notes) {
        if (!n.categoryId || *n.categoryId == general) {
            columns[0].notes.append(n);
            continue;
        }
        if (const auto it = byId.constFind(*n.categoryId); it != byId.constEnd())
            columns[*it].notes.append(n);
    }
    if (columns[0].notes.isEmpty())
        columns.removeFirst();
    return columns;
}

BoardModel::BoardModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(S::notifier(), &StringsNotifier::languageChanged, this, [this] {
        for (auto &c : m_columns)
            c.cards->refreshDates();
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1), {NameRole});
    });
}

BoardModel::~BoardModel() = default;

QObject *BoardModel::controllerObject() const { return m_controller; }

void BoardModel::setControllerObject(QObject *controller)
{
    setController(qobject_cast<NotesController *>(controller));
}

void BoardModel::setController(NotesController *controller)
{
    if (!followController(m_controller, controller, this, &BoardModel::recompute))
        return;
    recompute();
    emit controllerChanged();
}

BoardColumnModel *BoardModel::cardsAt(int row) const
{
    return row >= 0 && row < count() ? m_columns[size_t(row)].cards.get() : nullptr;
}

void BoardModel::recompute()
{
    QList<Column> target;
    if (m_controller)
        target = group(m_controller->notes(), m_controller->categories());

    bool sameHeads = target.size() == count();
    for (qsizetype i = 0; sameHeads && i < target.size(); ++i)
        sameHeads = target[i].key == m_columns[size_t(i)].head.key;

    if (!sameHeads) {
        // Keep the card models of columns that stay, so their views keep their place.
        std::vector<Shown> next;
        next.reserve(size_t(target.size()));
        for (Column &c : target) {
            std::unique_ptr<BoardColumnModel> cards;
            for (auto &old : m_columns)
                if (old.cards && old.head.key == c.key)
                    cards = std::move(old.cards);
            if (!cards) {
                cards = std::make_unique<BoardColumnModel>();
                QQmlEngine::setObjectOwnership(cards.get(), QQmlEngine::CppOwnership);
            }
            cards->setNotes(std::move(c.notes));
            next.push_back(Shown{std::move(c), std::move(cards)});
        }
        const bool countChanges = next.size() != m_columns.size();
        beginResetModel();
        // The old card models die after the reset, once views have let go of them.
        std::vector<Shown> old = std::exchange(m_columns, std::move(next));
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }

    for (qsizetype i = 0; i < target.size(); ++i) {
        Shown &shown = m_columns[size_t(i)];
        Column &c = target[i];
        const bool headChanged = shown.head.name != c.name || shown.head.color != c.color
            || shown.cards->notes().size() != c.notes.size();
        shown.cards->setNotes(std::move(c.notes));
        shown.head = std::move(c);
        if (headChanged)
            emit dataChanged(index(int(i)), index(int(i)));
    }
}

int BoardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant BoardModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Shown &s = m_columns[size_t(index.row())];
    switch (role) {
    case KeyRole: return s.head.key;
    case NameRole: return s.head.general ? S::of().general() : s.head.name;
    case ColorRole: return QColor::fromRgba(s.head.color);
    case CountRole: return int(s.cards->rowCount());
    case GeneralRole: return s.head.general;
    case CardsRole: return QVariant::fromValue<QObject *>(s.cards.get());
    }
    return {};
}

QHash<int, QByteArray> BoardModel::roleNames() const
{
    return {{KeyRole, "key"}, {NameRole, "name"}, {ColorRole, "columnColor"}, {CountRole, "count"},
            {GeneralRole, "general"}, {CardsRole, "cards"}};
}

} // namespace tavrix
