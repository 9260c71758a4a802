/*
 * Lists deleted notes whose versions are still stored and turns a chosen one into a new note. The
 * rows come from NoteHistory and not from the controller, which serves as the signal to read again
 * and as the target of addNote. restoreAsNew reads the text at once and passes it to a coroutine,
 * and both report through restoredAsNew.
 */
#include "ui/collections/deleted_history_model.h"

#include "cache/store.h"
#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "ui/common/session_tasks.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeletedHistory, "tavrix.ui.collections.history")

namespace tavrix {

DeletedHistoryModel::DeletedHistoryModel(QObject *parent) : QAbstractListModel(parent)
{
    // Titles of untitled notes and both date texts are made in data on each read, so telling the
    // views is enough; nothing is read from the store again.
    connect(S::notifier(), &StringsNotifier::languageChanged, this, [this] {
        if (!m_notes.isEmpty())
            emit dataChanged(index(0), index(int(m_notes.size()) - 1));
    });
    reload();
}

void DeletedHistoryModel::setNotesController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    // Drops every connection from the old controller to this model; otherwise its changes would go
    // on causing reloads.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // A note deleted for good joins the list.
    if (m_controller)
        connect(m_controller, &NotesController::notesChanged, this, [this](const NoteListChange &change) {
            // Changes that arrive while inactive are skipped; setActive makes up for them with one
            // reload.
            if (m_active && (change.everything || !change.ids.isEmpty()))
                reload();
        });
    emit controllerChanged();
    reload();
}

void DeletedHistoryModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    if (m_active)
        reload();
}

int DeletedHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_notes.size());
}

QVariant DeletedHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const DeletedNoteHistory &n = m_notes.at(index.row());
    const auto format = [](const DateTime &at) {
        return LocaleFormat(LocaleFormat::appLocale(S::currentLanguage())).formatSkeleton(at.toLocal(), QStringLiteral("yMMMd"));
    };
    switch (role) {
    case NoteIdRole: return n.noteId;
    case TitleRole: return n.title.isEmpty() ? S::of().untitled() : n.title;
    case DeletedTextRole: return format(n.deletedAt);
    case KeptUntilTextRole: return S::of().historyKeptUntil(format(n.keptUntil));
    case VersionsRole: return n.versions;
    }
    return {};
}

QHash<int, QByteArray> DeletedHistoryModel::roleNames() const
{
    return {{NoteIdRole, "noteId"}, {TitleRole, "title"}, {DeletedTextRole, "deletedText"},
            {KeptUntilTextRole, "keptUntilText"}, {VersionsRole, "versions"}};
}

void DeletedHistoryModel::reload()
{
    QList<DeletedNoteHistory> notes;
    try {
        notes = NoteHistory().notesDeletedWithHistory();
    } catch (const StoreError &e) {
        // The local list stays empty after a failed read, so the reset below leaves the model
        // without rows.
        qCWarning(lcDeletedHistory).noquote() << "[History] Deleted notes not read:" << e.message();
    }
    // Compared before the move replaces the old list; the signal waits until the reset is over,
    // when rowCount gives the new number.
    const bool counted = notes.size() != m_notes.size();
    beginResetModel();
    m_notes = std::move(notes);
    endResetModel();
    if (counted)
        emit countChanged();
}

void DeletedHistoryModel::restoreAsNew(int row)
{
    if (!m_controller || row < 0 || row >= m_notes.size())
        return;
    std::optional<NoteVersionText> text;
    try {
        // Read before the coroutine starts, because a later reload may put another note at this
        // row.
        text = NoteHistory().text(m_notes.at(row).newestVersionId);
    } catch (const StoreError &e) {
        qCWarning(lcDeletedHistory).noquote() << "[History] Version not read:" << e.message();
    }
    if (!text) {
        emit restoredAsNew(false);
        return;
    }
    launchDetached(restoreTask(std::move(*text)), lcDeletedHistory(), "[History]");
}

// The text is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once addNote suspends. The model itself may be destroyed during the wait, so after co_await
// members are reached through self alone, and no signal is sent if it is gone.
QCoro::Task<> DeletedHistoryModel::restoreTask(NoteVersionText text)
{
    QPointer<DeletedHistoryModel> self(this);
    Note note;
    note.title = text.title;
    note.content = text.content;
    note.createdAt = DateTime::nowUtc();
    std::optional<Note> made;
    try {
        made = co_await m_controller->addNote(std::move(note));
    } catch (const std::exception &e) {
        // made stays empty here, so an exception and an empty result from addNote both end as
        // restoredAsNew(false).
        qCDebug(lcDeletedHistory).noquote() << "[History] addNote failed:" << e.what();
    }
    if (self)
        emit self->restoredAsNew(made.has_value());
}

} // namespace tavrix
