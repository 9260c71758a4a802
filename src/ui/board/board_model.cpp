/*
 * Sorts notes into one list of cards per category and shows the result to QML as a list model
 * whose rows each carry another list model. A controller change leads to recompute, which builds
 * plain columns with group and then either updates the shown columns in place or swaps them in a
 * model reset. Card lists move from the grouped column into its BoardColumnModel, so the head kept
 * beside that model holds no cards. A language change skips the regrouping and just makes views
 * read names and dates again.
 */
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
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant BoardColumnModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const BoardCard &n = m_cards.at(index.row());
    switch (role) {
    case NoteIdRole: return n.id;
    case TitleRole: return n.title;
    case ContentRole: return n.content.leading(kContentChars);
    case DateTextRole: {
        // Fills a cache from a const method, hence the mutable member. The key is the row number
        // and not the note id, so whatever changes the rows must also clear the cache.
        auto it = m_dates.constFind(index.row());
        if (it == m_dates.constEnd())
            it = m_dates.insert(index.row(), LocaleFormat(LocaleFormat::appLocale(S::currentLanguage()))
                                                 .formatSkeleton(n.createdAt.toLocal(), QStringLiteral("yMd")));
        return *it;
    }
    case ReminderRole: return n.reminder;
    }
    return {};
}

QHash<int, QByteArray> BoardColumnModel::roleNames() const
{
    return {{NoteIdRole, "noteId"}, {TitleRole, "title"}, {ContentRole, "content"},
            {DateTextRole, "dateText"}, {ReminderRole, "reminder"}};
}

void BoardColumnModel::setCards(QList<BoardCard> cards)
{
    // Equal cards end here without a reset, so views keep their state and the formatted dates
    // stay. The comparison covers every BoardCard field, the content included.
    if (cards == m_cards)
        return;
    beginResetModel();
    m_cards = std::move(cards);
    m_dates.clear();
    endResetModel();
}

void BoardColumnModel::refreshDates()
{
    m_dates.clear();
    if (!m_cards.isEmpty())
        emit dataChanged(index(0), index(int(m_cards.size()) - 1), {DateTextRole});
}

// ---- BoardModel

QList<BoardModel::Column> BoardModel::group(const QList<Note> &notes, const QList<NoteCategory> &categories)
{
    QList<const Note *> refs;
    refs.reserve(notes.size());
    for (const Note &n : notes)
        refs.append(&n);
    return group(refs, categories);
}

QList<BoardModel::Column> BoardModel::group(const QList<const Note *> &notes, const QList<NoteCategory> &categories)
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
        // The size before the append is the index the new column gets: General holds 0, so the
        // first category gets 1.
        byId.insert(c.id, columns.size());
        columns.append(Column{c.id, c.name, c.color, false, {}});
    }
    // Each note's column once; then every column's cards in one allocation.
    QList<qsizetype> columnOf(notes.size(), -1);
    QList<qsizetype> sizes(columns.size(), 0);
    // With categories A and B, a note without a category, one in B and one with an unknown id give
    // columnOf 0, 2, -1 and sizes 1, 0, 1. The note left at -1 appears in no column.
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note &n = *notes.at(i);
        if (!n.categoryId || *n.categoryId == general)
            columnOf[i] = 0;
        else if (const auto it = byId.constFind(*n.categoryId); it != byId.constEnd())
            columnOf[i] = *it;
        if (columnOf[i] >= 0)
            ++sizes[columnOf[i]];
    }
    for (qsizetype c = 0; c < columns.size(); ++c)
        columns[c].cards.reserve(sizes[c]);
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (columnOf[i] >= 0)
            columns[columnOf[i]].cards.append(BoardCard::of(*notes.at(i)));
    // This has to come last, because the indexes in columnOf count General as column 0; removing
    // it earlier would shift the others by one.
    if (columns[0].cards.isEmpty())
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

void BoardModel::setController(NotesController *controller)
{
    if (!followController(m_controller, controller, this, &BoardModel::recompute))
        return;
    // The columns are rebuilt before controllerChanged, so its listeners find those of the new
    // controller.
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
    if (m_controller) {
        // The controller's own records, not copies: nothing changes them while they are grouped.
        QList<const Note *> notes;
        m_controller->forEachNote([&](const Note &n) { notes.append(&n); });
        target = group(notes, m_controller->categories());
    }

    // Keys are compared in order, so A, B turning into B, A counts as a change. The size test
    // comes first and keeps the loop inside m_columns.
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
                // The QML engine may claim an object without a parent and delete it in garbage
                // collection. Explicit C++ ownership leaves the deletion to the unique_ptr.
                QQmlEngine::setObjectOwnership(cards.get(), QQmlEngine::CppOwnership);
            }
            cards->setCards(std::move(c.cards));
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
        // Compared before the moves below overwrite the old head and cards. A changed card text
        // with an equal number of cards does not count here: the column's own model reports it.
        const bool headChanged = shown.head.name != c.name || shown.head.color != c.color
            || shown.cards->cards().size() != c.cards.size();
        shown.cards->setCards(std::move(c.cards));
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
    // General has no stored name; its text is looked up on each read, so a language change needs
    // no more than dataChanged for this role.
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
