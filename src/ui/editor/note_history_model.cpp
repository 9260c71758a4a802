/*
 * Lists one note's stored versions as rows, compares a version with the text now in the editor,
 * and saves a version back as the note. Setting a different note id runs reload, which replaces
 * all rows in one model reset; data then builds labels and times on demand from those rows. The
 * diff and restore paths both fetch the full text through textAt, because the rows carry only what
 * the list shows. A restore runs as a coroutine, guarded by the restoring flag, and ends in either
 * restored or restoreFailed.
 */
#include "ui/editor/note_history_model.h"

#include "cache/store.h"
#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "ui/common/session_tasks.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <dtl/dtl.hpp>

#include <vector>

Q_LOGGING_CATEGORY(lcNoteHistory, "tavrix.ui.history")

namespace tavrix {

// Works in three steps: the edit script as a flat list, each line's distance to the nearest
// change, then the folding. With ten entries, one added line at index 5 and context 2, the
// distances are 5 4 3 2 1 0 1 2 3 4, so indexes 3 to 7 stay and a gap stands at either end.
QList<DiffLine> lineDiff(const QString &before, const QString &after, int context)
{
    QList<DiffLine> all;
    // Equal texts give an empty list, not one gap for the whole text.
    if (before == after)
        return all;
    // Empty parts are kept, so blank lines and a final newline count as lines, and an empty text
    // is one empty line.
    const QStringList a = before.split(u'\n');
    const QStringList b = after.split(u'\n');
    std::vector<QString> va(a.cbegin(), a.cend()), vb(b.cbegin(), b.cend());
    dtl::Diff<QString> diff(va, vb);
    diff.compose();
    for (const auto &e : diff.getSes().getSequence()) {
        const auto type = e.second.type;
        all.append({type == dtl::SES_COMMON ? DiffLine::same : type == dtl::SES_DELETE ? DiffLine::removed : DiffLine::added,
                    e.first});
    }
    // Unchanged lines near a change stay; each longer run between them folds into one gap.
    QList<int> distance(all.size(), INT_MAX);
    // Forward pass: distance to the last change above. Halving INT_MIN keeps i - last within int
    // while no change has been met; the full value would overflow at once.
    for (int i = 0, last = INT_MIN / 2; i < all.size(); ++i) {
        if (all[i].kind != DiffLine::same)
            last = i;
        distance[i] = i - last;
    }
    // Backward pass: the change below may be nearer, so the smaller of both distances stays.
    for (int i = int(all.size()) - 1, next = INT_MAX / 2; i >= 0; --i) {
        if (all[i].kind != DiffLine::same)
            next = i;
        distance[i] = std::min(distance[i], next - i);
    }
    QList<DiffLine> shown;
    for (int i = 0; i < all.size(); ++i) {
        // A changed line has distance 0, so it is kept even with a context of 0.
        if (distance[i] <= context)
            shown.append(all[i]);
        else if (shown.isEmpty() || shown.last().kind != DiffLine::gap)
            shown.append({DiffLine::gap, QString()});
    }
    return shown;
}

NoteHistoryModel::NoteHistoryModel(QObject *parent) : QAbstractListModel(parent)
{
    // Labels, summaries and times are built in data, so views need only ask again; nothing is read
    // from the store. With no rows there is no valid index to report.
    connect(S::notifier(), &StringsNotifier::languageChanged, this, [this] {
        if (!m_versions.isEmpty())
            emit dataChanged(index(0), index(int(m_versions.size()) - 1));
    });
}

void NoteHistoryModel::setNotesController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit setupChanged();
}

// The signal goes out before the rows are read, so its handlers still see the previous note's
// versions.
void NoteHistoryModel::setNoteId(qint64 id)
{
    if (m_noteId == id)
        return;
    m_noteId = id;
    emit setupChanged();
    reload();
}

QVariant NoteHistoryModel::noteIdValue() const { return m_noteId ? QVariant(m_noteId) : QVariant(); }

// An invalid or null value becomes 0, the id that stands for no note, and so does one that does
// not convert to a number.
void NoteHistoryModel::setNoteIdValue(const QVariant &id)
{
    setNoteId(id.isValid() && !id.isNull() ? id.toLongLong() : 0);
}

int NoteHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_versions.size());
}

QString NoteHistoryModel::sourceLabel(VersionSource source)
{
    const S &s = S::of();
    switch (source) {
    case VersionSource::localSave: return s.historySavedHere();
    case VersionSource::received: return s.historyReceived();
    case VersionSource::beforeAssistant: return s.historyBeforeAssistant();
    case VersionSource::mergeLocal: return s.historyMergeLocal();
    case VersionSource::mergeRemote: return s.historyMergeRemote();
    case VersionSource::restore: return s.historyRestored();
    }
    return {};
}

// Readability is tested first, so the counts of a damaged version are not shown. The title is
// mentioned only when no words changed; otherwise the word counts stand alone.
QString NoteHistoryModel::summaryOf(const NoteVersion &version)
{
    const S &s = S::of();
    if (!version.readable)
        return s.historyVersionDamaged();
    if (version.wordsAdded == 0 && version.wordsRemoved == 0)
        return version.titleChanged ? s.historyTitleChanged() : s.historyNoWordsChanged();
    return s.historyWordsChanged(version.wordsAdded, version.wordsRemoved);
}

QVariant NoteHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const NoteVersion &v = m_versions.at(index.row());
    switch (role) {
    case VersionIdRole: return v.id;
    case TimeTextRole:
        // The skeleton names the wanted fields and the locale decides their order; j is the hour
        // in the locale's own 12 or 24 hour cycle.
        return LocaleFormat(LocaleFormat::appLocale(S::currentLanguage())).formatSkeleton(v.at.toLocal(), QStringLiteral("yMMMdjm"));
    case SourceRole: return int(v.source);
    case SourceLabelRole: return sourceLabel(v.source);
    case DeviceRole: return v.device;
    case SummaryRole: return summaryOf(v);
    case ChangedLineRole: return v.firstChangedLine;
    case TitleRole: return v.title;
    case ReadableRole: return v.readable;
    }
    return {};
}

QHash<int, QByteArray> NoteHistoryModel::roleNames() const
{
    return {{VersionIdRole, "versionId"}, {TimeTextRole, "timeText"}, {SourceRole, "source"},
            {SourceLabelRole, "sourceLabel"}, {DeviceRole, "device"}, {SummaryRole, "summary"},
            {ChangedLineRole, "changedLine"}, {TitleRole, "versionTitle"}, {ReadableRole, "readable"}};
}

// The list is read in full before the reset begins, so views never see it half filled. A failed
// read leaves the list empty instead of keeping the rows of before.
void NoteHistoryModel::reload()
{
    QList<NoteVersion> versions;
    if (m_noteId != 0) {
        try {
            // A note that got the server's id since the editor opened took its versions along.
            const qint64 id = m_controller ? m_controller->resolveId(m_noteId) : m_noteId;
            versions = NoteHistory().versions(id);
        } catch (const StoreError &e) {
            qCWarning(lcNoteHistory).noquote() << "[History] Versions not read:" << e.message();
        }
    }
    // Compared before the move, while m_versions still holds the old rows.
    const bool counted = versions.size() != m_versions.size();
    beginResetModel();
    m_versions = std::move(versions);
    endResetModel();
    if (counted)
        emit countChanged();
}

// Gives nothing for a row out of range, an unreadable version or a failed read, so callers need no
// checks of their own.
std::optional<NoteVersionText> NoteHistoryModel::textAt(int row) const
{
    if (row < 0 || row >= m_versions.size() || !m_versions.at(row).readable)
        return std::nullopt;
    try {
        return NoteHistory().text(m_versions.at(row).id);
    } catch (const StoreError &e) {
        qCWarning(lcNoteHistory).noquote() << "[History] Version not read:" << e.message();
        return std::nullopt;
    }
}

QString NoteHistoryModel::textOf(int row) const
{
    const auto text = textAt(row);
    return text ? text->content : QString();
}

QString NoteHistoryModel::titleOf(int row) const
{
    const auto text = textAt(row);
    return text ? text->title : QString();
}

QVariantList NoteHistoryModel::diffOf(int row, const QString &currentTitle, const QString &currentContent) const
{
    const auto text = textAt(row);
    if (!text)
        return {};
    // Indexed by DiffLine::Kind, so the order must match that enum: removed is 1 and gives
    // "removed".
    static const char *const kinds[] = {"same", "removed", "added", "gap"};
    QVariantList out;
    const auto add = [&](const DiffLine &line, bool title) {
        out.append(QVariant::fromValue(DiffRow{QString::fromLatin1(kinds[line.kind]), line.text, title}));
    };
    if (text->title != currentTitle) {
        add({DiffLine::removed, text->title}, true);
        add({DiffLine::added, currentTitle}, true);
    }
    for (const DiffLine &line : lineDiff(text->content, currentContent))
        add(line, false);
    return out;
}

void NoteHistoryModel::restore(int row)
{
    // A second call while a save is running is ignored.
    if (!m_controller || m_restoring)
        return;
    auto text = textAt(row);
    if (!text) {
        emit restoreFailed(S::of().historyVersionDamaged());
        return;
    }
    // The task owns its copy of the text, so a reload during the save cannot change what is
    // restored.
    launchDetached(restoreTask(std::move(*text)), lcNoteHistory(), "[History]");
}

void NoteHistoryModel::setRestoring(bool on)
{
    if (m_restoring == on)
        return;
    m_restoring = on;
    emit restoringChanged();
}

QCoro::Task<> NoteHistoryModel::restoreTask(NoteVersionText text)
{
    // The model or the controller may be destroyed while the save is awaited; the guarded pointers
    // turn null then. After the await, members are reached through self only.
    QPointer<NoteHistoryModel> self(this);
    QPointer<NotesController> controller = m_controller;
    const std::optional<Note> note = controller->noteById(controller->resolveId(m_noteId));
    if (!note) {
        emit restoreFailed(S::of().noteSaveFailed());
        co_return;
    }
    // Set only once the note is found, so the early return above leaves the flag untouched.
    setRestoring(true);
    std::optional<Note> saved;
    QString failure;
    try {
        // Built apart: GCC 12 destroys some temporaries of a co_await expression twice.
        Note restored = note->copyWith({.title = text.title, .content = text.content});
        saved = co_await controller->updateNote(std::move(restored));
        // A save can fail without throwing; the reason is then taken from the controller, if it
        // still exists.
        if (!saved && controller)
            failure = controller->lastErrorText();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    self->setRestoring(false);
    if (!saved) {
        emit self->restoreFailed(failure.isEmpty() ? S::of().noteSaveFailed() : failure);
        co_return;
    }
    // The version the save kept (or a new one) is marked as a restore.
    try {
        // The text is already saved here, so a failure to mark it is only logged and the restore
        // still counts as done.
        NoteHistory().record(*saved, VersionSource::restore, DateTime::nowUtc());
    } catch (const StoreError &e) {
        qCWarning(lcNoteHistory).noquote() << "[History] Restore not marked:" << e.message();
    }
    // Rows are refreshed first, so handlers of restored already see the new history.
    self->reload();
    emit self->restored(text.title, text.content);
}

} // namespace tavrix
