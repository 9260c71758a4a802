// The notes controller's bases: what the server held when a change was made, so that the change is sent
// as a change (merged into what the server holds by then) rather than as a whole note overwriting it.
#include "state/notes_controller.h"

#include "cache/store.h"
#include "cache/sync_bases.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "models/text_merge.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

void NotesController::loadBases()
{
    try {
        m_bases = SyncBases::readAll();
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Bases not read:" << e.message();
    }
}

void NotesController::noteBase(qint64 id, const Note &before)
{
    if (id <= 0 || m_bases.contains(id))
        return;  // a note not on the server yet, or a change already pending: its base stays
    m_bases.insert(id, before);
    try {
        SyncBases::write(id, before);
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Base not stored:" << e.message();
    }
}

bool NotesController::hasQueuedUpdate(qint64 id) const
{
    // An update of a note on the server is queued under its id.
    return SyncQueue::containsOfNote(id, [&](const SyncOp &op) {
        return op.type == SyncOpType::update && op.targetId() == id;
    });
}

void NotesController::dropBaseIfSettled(qint64 id)
{
    if (!m_bases.contains(id) || hasQueuedUpdate(id))
        return;
    m_bases.remove(id);
    m_serverLatest.remove(id);
    try {
        SyncBases::remove(id);
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Base not removed:" << e.message();
    }
}

void NotesController::sentToServer(const Note &local, const Note &answer)
{
    if (!m_bases.contains(answer.id))
        return;
    // A later change of the note was made on this local version: it is merged against it, into the answer.
    m_bases.insert(answer.id, local);
    m_serverLatest.insert(answer.id, answer);
    try {
        SyncBases::write(answer.id, local);
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Base not stored:" << e.message();
    }
}

void NotesController::seenOnServer(const Note &server)
{
    if (m_bases.contains(server.id))
        m_serverLatest.insert(server.id, server);
}

Note NotesController::rebased(const Note &local)
{
    const auto base = m_bases.constFind(local.id);
    const auto server = m_serverLatest.constFind(local.id);
    if (base == m_bases.cend() || server == m_serverLatest.cend() || *server == *base)
        return local;  // nobody else changed it since
    const Note &b = *base;
    const Note &s = *server;
    // What this change did to each field goes onto the server's note; what it left alone stays the server's.
    Note out = s;
    const auto take = [](auto &field, const auto &mine, const auto &before) {
        if (mine != before)
            field = mine;
    };
    take(out.color, local.color, b.color);
    take(out.categoryId, local.categoryId, b.categoryId);
    take(out.isArchived, local.isArchived, b.isArchived);
    take(out.isTrashed, local.isTrashed, b.isTrashed);
    take(out.trashedAt, local.trashedAt, b.trashedAt);
    take(out.dueDate, local.dueDate, b.dueDate);
    take(out.isReminderSet, local.isReminderSet, b.isReminderSet);
    take(out.isVoiceNote, local.isVoiceNote, b.isVoiceNote);
    take(out.audioPath, local.audioPath, b.audioPath);
    take(out.aiSummary, local.aiSummary, b.aiSummary);
    take(out.imagePaths, local.imagePaths, b.imagePaths);
    const NoteTextsMerge merged =
        mergeNoteTexts({b.title, b.content}, {local.title, local.content}, {s.title, s.content});
    out.title = merged.texts.title;
    out.content = merged.texts.content;
    // Both sides of the merge are kept in the note's history.
    if (local.title != s.title || local.content != s.content) {
        keepVersion(nullptr, s, VersionSource::mergeRemote);
        keepVersion(nullptr, local, VersionSource::mergeLocal);
    }
    qCDebug(lcNotes).noquote() << "[Notes] Change of note" << local.id << "merged into the server's"
                               << (merged.conflicted ? "(conflict)" : "");
    if (merged.conflicted)
        keepConflictCopy(local, merged.localCopy.title, merged.localCopy.content);
    return out;
}

void NotesController::keepConflictCopy(const Note &local, const QString &title, const QString &content)
{
    // One copy of one text, however often the same change meets the server's.
    const QByteArray key = QCryptographicHash::hash(
        (QString::number(local.id) + u'\n' + title + u'\n' + content).toUtf8(), QCryptographicHash::Sha1);
    if (m_conflictCopies.contains(key))
        return;
    m_conflictCopies.insert(key);
    Note copy;
    copy.id = 0;
    copy.title = (title.isEmpty() ? QString() : title + u' ') + S::of().conflictCopySuffix();
    copy.content = content;
    copy.createdAt = DateTime::nowLocal();
    copy.categoryId = local.categoryId;
    copy.color = local.color;
    copy.imagePaths = local.imagePaths;
    copy.deviceName = QStringLiteral("Current Device");
    if (const auto kept = keepCreateQueued(copy)) {
        qCInfo(lcNotes).noquote() << "[Notes] Both sides changed the same place of note" << local.id
                                  << "; this device's text kept as note" << kept->id;
        m_conflictQueued = true;
        emit notice(S::of().conflictCopyKept());
    }
}

void NotesController::clearBases()
{
    m_bases.clear();
    m_serverLatest.clear();
    m_conflictCopies.clear();
    try {
        SyncBases::clear();
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] Bases not cleared:" << e.message();
    }
}

} // namespace tavrix
