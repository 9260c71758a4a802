/*
 * Serves the queued sync operations to QML as list rows and runs the user's actions on them
 * through the notes controller. The rows are a snapshot: load() marks the model as loading and
 * queues readQueue, which replaces them all at once. Syncing and retrying pass through
 * runThenLoad, which loads again when the task ends, while removals load again directly. A change
 * of controller state or language redraws texts without reading the queue.
 */
#include "ui/sync/sync_ops_model.h"

#include "ui/common/controller_binding.h"
#include "l10n/app_strings.h"
#include "state/notes_controller.h"
#include "ui/sync/sync_op_card.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSyncPage, "tavrix.ui.sync")

namespace tavrix {

SyncOpsModel::SyncOpsModel(QObject *parent) : QAbstractListModel(parent), m_clock([] { return DateTime::nowUtc(); })
{
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &SyncOpsModel::onControllerChanged);
}

void SyncOpsModel::setController(NotesController *controller)
{
    if (!followController(m_controller, controller, this, &SyncOpsModel::onControllerChanged))
        return;
    emit controllerChanged();
    emit controllerStateChanged();
}

int SyncOpsModel::pendingCount() const { return m_controller ? m_controller->pendingCount() : 0; }
QString SyncOpsModel::lastError() const { return m_controller ? m_controller->lastErrorText() : QString(); }

// A redraw: the count and error, and the cards' countdowns against the time now.
void SyncOpsModel::onControllerChanged()
{
    emit controllerStateChanged();
    // Only the texts that carry a countdown are announced; the rows themselves wait for the next
    // load(). The check avoids a range ending at row -1.
    if (!m_ops.isEmpty())
        emit dataChanged(index(0), index(int(m_ops.size()) - 1), {LinesRole, SubtitleRole});
}

// A conflict copy is known only by the end of its title. The suffixes of all listed languages are
// tried, so a copy titled while the app was in German is still found after a switch to Turkish.
QList<const Note *> SyncOpsModel::conflictCopies() const
{
    QList<const Note *> copies;
    if (!m_controller)
        return copies;
    static const QStringList suffixes = [] {
        QStringList all;
        for (const char *code : S::languageCodes())
            all << S(QString::fromLatin1(code)).conflictCopySuffix();
        return all;
    }();
    for (const Note &n : m_controller->allNotes())
        if (!n.isTrashed && std::any_of(suffixes.cbegin(), suffixes.cend(), [&](const QString &s) { return n.title.endsWith(s); }))
            copies.append(&n);
    return copies;
}

QStringList SyncOpsModel::conflictTitles() const
{
    QStringList titles;
    for (const Note *n : conflictCopies())
        titles << n->title;
    return titles;
}

// The index counts in the order of conflictTitles, but the copies are searched anew here, so it
// holds only while the notes stay unchanged. Outside the list the result is 0.
qint64 SyncOpsModel::conflictNoteId(int index) const
{
    const QList<const Note *> copies = conflictCopies();
    return index >= 0 && index < copies.size() ? copies.at(index)->id : 0;
}

int SyncOpsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_ops.size()); }

QVariant SyncOpsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ops.size())
        return {};
    const SyncOp &op = m_ops.at(index.row());
    switch (role) {
    case GlyphRole: return SyncOpCard::glyph(op.type);
    case HeadingRole: return SyncOpCard::heading(op.type, S::of());
    case LinesRole: return SyncOpCard::lines(op, m_clock(), S::of());
    case SubtitleRole: return SyncOpCard::lines(op, m_clock(), S::of()).join(QLatin1Char('\n'));
    }
    return {};
}

QHash<int, QByteArray> SyncOpsModel::roleNames() const
{
    return {{GlyphRole, "glyph"}, {HeadingRole, "heading"}, {LinesRole, "lines"}, {SubtitleRole, "subtitle"}};
}

void SyncOpsModel::load()
{
    m_loading = true;
    m_loadError.clear();
    emit stateChanged();
    // Several calls before the timer fires share one read.
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    // Owned by this model: a screen gone before it runs takes the read with it.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the read, so a load() called from a slot during it queues another read
        // instead of being lost.
        m_loadQueued = false;
        readQueue();
    });
}

void SyncOpsModel::readQueue()
{
    QList<SyncOp> ops;
    QString error;
    if (!m_controller) {
        error = QStringLiteral("no notes controller");
    } else {
        try {
            ops = m_controller->getPendingSyncOps();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
    }
    beginResetModel();
    m_ops = error.isEmpty() ? ops : QList<SyncOp>{};
    endResetModel();
    m_loading = false;
    m_loadError = error;
    emit stateChanged();
}

QCoro::Task<> SyncOpsModel::runThenLoad(QCoro::Task<> task, bool reportSync)
{
    // Failures are the controller's to report (lastError); the screen only loads again.
    QPointer<SyncOpsModel> self(this);
    // A counter, since a retry can start while a sync is running: with two tasks, the first to end
    // takes it from 2 to 1, not to 0.
    ++m_busy;
    emit stateChanged();
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcSyncPage).noquote() << "[Sync] operation failed:" << e.what();
    } catch (...) {
        qCDebug(lcSyncPage).noquote() << "[Sync] operation failed";
    }
    if (!self)
        co_return;
    --m_busy;
    load();
    // load() has only queued its read, so the count comes from the controller and not from the
    // rows.
    if (reportSync)
        emit syncFinished(pendingCount());
}

void SyncOpsModel::syncNow()
{
    if (m_controller)
        runThenLoad(m_controller->syncNow(), true);
}

void SyncOpsModel::retry(int row)
{
    if (m_controller && row >= 0 && row < m_ops.size())
        runThenLoad(m_controller->retrySyncOp(m_ops.at(row)), false);
}

void SyncOpsModel::remove(int row)
{
    if (!m_controller || row < 0 || row >= m_ops.size())
        return;
    m_controller->removeSyncOp(m_ops.at(row));
    load();
}

// Fixes what clearHeld will remove: an operation queued after this call is not in the held list
// and is not handed over.
void SyncOpsModel::holdForClearing()
{
    // Both the list on screen and the queue now; an operation in both is dropped once.
    m_held = m_ops;
    if (!m_controller)
        return;
    try {
        m_held += m_controller->getPendingSyncOps();
    } catch (const std::exception &e) {
        // What is listed is still held.
        qCDebug(lcSyncPage).noquote() << "[Sync] queue read failed:" << e.what();
    }
}

void SyncOpsModel::clearHeld()
{
    // The exchange leaves the held list empty, so a second call does not hand over the same
    // operations again.
    if (m_controller)
        m_controller->removeSyncOps(std::exchange(m_held, {}));
    load();
}

} // namespace tavrix
