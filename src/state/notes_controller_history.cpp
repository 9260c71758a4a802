// The notes controller's part of note history: every version saved here or received is kept (NoteHistory).
#include "state/notes_controller.h"

#include "cache/store.h"
#include "services/api_service.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

void NotesController::keepVersion(const Note *before, const Note &after, VersionSource source)
{
    if (after.id == 0 || (before && before->title == after.title && before->content == after.content))
        return;
    const QString device = source == VersionSource::received
                               ? after.deviceName.value_or(QString())
                               : (m_api ? m_api->deviceName().value_or(QString()) : QString());
    try {
        // A note met for the first time keeps the text it had before this one too.
        if (before && before->id == after.id && !m_history.hasVersions(after.id))
            m_history.record(before->id, before->title, before->content, VersionSource::received,
                             before->deviceName.value_or(QString()), now());
        m_history.record(after.id, after.title, after.content, source, device, now());
    } catch (const StoreError &e) {
        // The change itself is kept; only its version is not.
        qCWarning(lcNotes).noquote() << "[Notes] Version not kept:" << e.message();
    }
}

void NotesController::thinHistory()
{
    try {
        const NoteHistory::Thinned thinned = m_history.thin(now());
        qCDebug(lcNotes).noquote() << "[Notes] History thinned:" << thinned.removed << "versions removed,"
                                   << thinned.storedBytes << "bytes kept of" << thinned.cap;
    } catch (const StoreError &e) {
        qCWarning(lcNotes).noquote() << "[Notes] History not thinned:" << e.message();
    }
}

} // namespace tavrix
