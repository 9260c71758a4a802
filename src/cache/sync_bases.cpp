/*
 * Stores base notes in one box of the store, keyed by the note id in decimal, and initializes the
 * store before each access.
 */
#include "cache/sync_bases.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/record_error.h"

namespace tavrix {

namespace {
QString box() { return QString::fromLatin1(SyncBases::kBox); }
} // namespace

QHash<qint64, Note> SyncBases::readAll()
{
    StoreBootstrap::ensureInitialized();
    QHash<qint64, Note> out;
    for (const auto &[key, value] : Store::instance().readBox(box())) {
        bool ok = false;
        // A key that is no number, such as "4x", converts to 0, so without the check of ok its
        // base would be filed under note 0.
        const qint64 id = key.toLongLong(&ok);
        if (!ok || !value.isMap())
            continue;
        try {
            out.insert(id, Note::fromJson(value.toMap()));
        } catch (const RecordError &) {
            // A damaged base: the change is sent as it is.
        }
    }
    return out;
}

void SyncBases::write(qint64 noteId, const Note &base)
{
    StoreBootstrap::ensureInitialized();
    // The key must stay plain decimal, since readAll turns it back into the id.
    Store::instance().write(box(), QString::number(noteId), base.toJson());
}

void SyncBases::remove(qint64 noteId)
{
    StoreBootstrap::ensureInitialized();
    Store::instance().remove(box(), QString::number(noteId));
}

void SyncBases::clear()
{
    StoreBootstrap::ensureInitialized();
    Store::instance().clearBox(box());
}

} // namespace tavrix
