/*
 * Records which account the locally held notes belong to and carries each account's pins,
 * favourites, archive, trash, colours and categories across a discard. Sign-in goes through
 * setOwner(), which stores the owner and then puts back that account's kept entry; discard() runs
 * the other way, saving an entry for the stored owner before the controller clears. Both paths
 * share one CBOR array in the store, with one map per account, read whole and written back whole.
 * The controller is asked for at each use and may be null: discarding then throws, while restoring
 * leaves the entry where it is.
 */
#include "state/notes_account_data.h"

#include "cache/settings_cache.h"
#include "cache/store.h"
#include "cache/sync_queue.h"
#include "state/notes_controller.h"

#include <QCborArray>
#include <QCborMap>
#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcAccountData, "tavrix.accountdata")

namespace tavrix {

namespace {

QString box() { return QString::fromLatin1(SettingsCache::kBox); }
QString key() { return QString::fromLatin1(NotesAccountData::kOwnerKey); }
QString keptBox() { return QString::fromLatin1(NotesAccountData::kKeptBox); }
QString keptKey() { return QString::fromLatin1(NotesAccountData::kKeptKey); }
// These names are the stored format, used for both writing and reading: after a rename, entries
// already on disk no longer match an owner or lose that part of their state.
const QString kNumber = QStringLiteral("userNumber");
const QString kName = QStringLiteral("username");
const QString kPinned = QStringLiteral("pinned");
const QString kFavorites = QStringLiteral("favorites");
const QString kArchived = QStringLiteral("archived");
const QString kTrashed = QStringLiteral("trashed");
const QString kColors = QStringLiteral("colors");
const QString kCategories = QStringLiteral("categories");

QCborArray idArray(const IdSet &ids)
{
    QCborArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

// An id without a text is written as CBOR null, so it stays in the map and differs from an id that
// is absent.
QCborMap idTextMap(const IdTextMap &map)
{
    QCborMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value() ? QCborValue(*it.value()) : QCborValue(nullptr));
    return out;
}

// A missing field reads as undefined and fails the string test, so a map with only one of the two
// names no owner.
std::optional<AccountOwner> ownerOf(const QCborMap &map)
{
    const QCborValue number = map.value(kNumber);
    const QCborValue name = map.value(kName);
    if (!number.isString() || !name.isString())
        return std::nullopt;
    return AccountOwner{number.toString(), name.toString()};
}

// The kept entries, one map per account; an unreadable value reads as none (nothing to put back).
QCborArray keptEntries()
{
    const QCborValue stored = Store::instance().read(keptBox(), keptKey());
    return stored.isArray() ? stored.toArray() : QCborArray();
}

// The index of the entry of this account, or -1.
qsizetype entryOf(const QCborArray &entries, const AccountOwner &owner)
{
    // An element that is not a map converts to an empty one, yields no owner and is passed over,
    // so one bad element does not hide the others.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto kept = ownerOf(entries.at(i).toMap());
        if (kept && kept->isSameAccount(owner))
            return i;
    }
    return -1;
}

} // namespace

std::optional<AccountOwner> NotesAccountData::owner()
{
    SettingsCache::ensureInitialized();
    const QCborValue stored = Store::instance().read(box(), key());
    if (!stored.isMap())
        return std::nullopt;  // never written, or unreadable: unknown
    return ownerOf(stored.toMap());
}

// Turns false after setOwner(), which replaces the whole map with one that has no "imported"
// field.
bool NotesAccountData::awaitsOwner()
{
    SettingsCache::ensureInitialized();
    const QCborValue stored = Store::instance().read(box(), key());
    return stored.isMap() && stored.toMap().value(QStringLiteral("imported")).isTrue();
}

void NotesAccountData::setOwner(const AccountOwner &owner)
{
    SettingsCache::ensureInitialized();
    QCborMap map;
    map.insert(kNumber, owner.userNumber);
    map.insert(kName, owner.username);
    // The owner is stored before the restore; if this write throws, the kept entry has not been
    // touched.
    Store::instance().write(box(), key(), map);
    restoreFor(owner);
}

int NotesAccountData::unsentChanges() { return SyncQueue::count(); }

QCoro::Task<> NotesAccountData::discard()
{
    NotesController *notes = m_notes ? m_notes() : nullptr;
    if (!notes)
        throw std::logic_error("no notes controller to discard the kept notes");
    // Has to come before clear(), which empties the very sets and maps being kept.
    keepForOwner();
    co_await notes->clear();
}

void NotesAccountData::keepForOwner()
{
    // Nothing is kept that nobody is known to own; a failure here loses only the organisation (as before),
    // never the sign-out's clearing.
    try {
        const std::optional<AccountOwner> kept = owner();
        if (!kept)
            return;
        // Nothing held (the notes were cleared already, say by the owner's sign-out before another account's
        // sign-in): what was kept stays.
        const DeviceNoteState state = NotesController::storedDeviceState();
        if (state.isEmpty())
            return;
        QCborArray entries = keptEntries();
        const qsizetype at = entryOf(entries, *kept);
        QCborMap entry;
        entry.insert(kNumber, kept->userNumber);
        entry.insert(kName, kept->username);
        entry.insert(kPinned, idArray(state.pinned));
        entry.insert(kFavorites, idArray(state.favorites));
        entry.insert(kArchived, idArray(state.archived));
        entry.insert(kTrashed, idArray(state.trashed));
        entry.insert(kColors, idTextMap(state.colors));
        entry.insert(kCategories, idTextMap(state.categories));
        // The account's entry is replaced, not merged. With entries for A and B, keeping B gives
        // index 1 and the array stays at two; keeping C gives -1 and it grows to three.
        if (at >= 0)
            entries[at] = entry;
        else
            entries.append(entry);
        Store::instance().write(keptBox(), keptKey(), entries);
    } catch (const std::exception &e) {
        qCWarning(lcAccountData).noquote() << "[AccountData] This device's organisation of the notes could not be kept:"
                                           << e.what();
    }
}

void NotesAccountData::restoreFor(const AccountOwner &owner)
{
    NotesController *notes = m_notes ? m_notes() : nullptr;
    if (!notes)
        return;
    QCborArray entries = keptEntries();
    const qsizetype at = entryOf(entries, owner);
    if (at < 0)
        return;
    const QCborMap entry = entries.at(at).toMap();
    // The values are matched by position, and the four id sets look alike to the compiler, so this
    // order must follow the members of DeviceNoteState.
    const DeviceNoteState state{NotesCache::idSetFrom(entry.value(kPinned)),
                                NotesCache::idSetFrom(entry.value(kFavorites)),
                                NotesCache::idSetFrom(entry.value(kArchived)),
                                NotesCache::idSetFrom(entry.value(kTrashed)),
                                NotesCache::idTextMapFrom(entry.value(kColors)),
                                NotesCache::idTextMapFrom(entry.value(kCategories))};
    // Forgotten there only once it is back in the notes box.
    if (!notes->restoreDeviceState(state))
        return;
    entries.removeAt(at);
    Store::instance().write(keptBox(), keptKey(), entries);
}

} // namespace tavrix
