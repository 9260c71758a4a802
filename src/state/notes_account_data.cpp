/*
 * Keeps one CBOR map in the settings box saying whose notes this device holds. owner() and
 * awaitsOwner() read that same map, and setOwner() replaces it whole. Counting and discarding the
 * notes is left to the sync queue and the notes controller.
 */
#include "state/notes_account_data.h"

#include "cache/settings_cache.h"
#include "cache/store.h"
#include "cache/sync_queue.h"
#include "state/notes_controller.h"

#include <QCborMap>

#include <stdexcept>

namespace tavrix {

namespace {

QString box() { return QString::fromLatin1(SettingsCache::kBox); }
QString key() { return QString::fromLatin1(NotesAccountData::kOwnerKey); }
const QString kNumber = QStringLiteral("userNumber");
const QString kName = QStringLiteral("username");

} // namespace

std::optional<AccountOwner> NotesAccountData::owner()
{
    SettingsCache::ensureInitialized();
    const QCborValue stored = Store::instance().read(box(), key());
    if (!stored.isMap())
        return std::nullopt;  // never written, or unreadable: unknown
    const QCborMap map = stored.toMap();
    const QCborValue number = map.value(kNumber);
    const QCborValue name = map.value(kName);
    // A map holding just "imported": true ends here, so owner() is empty while awaitsOwner() is
    // true.
    if (!number.isString() || !name.isString())
        return std::nullopt;
    return AccountOwner{number.toString(), name.toString()};
}

bool NotesAccountData::awaitsOwner()
{
    SettingsCache::ensureInitialized();
    const QCborValue stored = Store::instance().read(box(), key());
    return stored.isMap() && stored.toMap().value(QStringLiteral("imported")).isTrue();
}

void NotesAccountData::setOwner(const AccountOwner &owner)
{
    SettingsCache::ensureInitialized();
    // Built from empty, not from the stored map: this drops "imported", so awaitsOwner() turns
    // false.
    QCborMap map;
    map.insert(kNumber, owner.userNumber);
    map.insert(kName, owner.username);
    Store::instance().write(box(), key(), map);
}

int NotesAccountData::unsentChanges() { return SyncQueue::count(); }

QCoro::Task<> NotesAccountData::discard()
{
    // Calling an empty std::function would throw bad_function_call, so it is tested first.
    NotesController *notes = m_notes ? m_notes() : nullptr;
    if (!notes)
        throw std::logic_error("no notes controller to discard the kept notes");
    // Clears the sync queue too, so unsent changes are lost.
    co_await notes->clear();
}

} // namespace tavrix
