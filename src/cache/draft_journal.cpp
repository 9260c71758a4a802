/*
 * Saves the unsaved text of note editors as CBOR maps in one box of the local store, one entry per
 * editor key, and reads them back for recovery. Writing goes through toCbor and reading through
 * fromCbor, so the field names in both must stay the same. Which editors are open is held apart
 * from the store, in process memory, and so starts empty in a new run.
 */
#include "cache/draft_journal.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"

#include <QCborArray>
#include <QCborMap>
#include <QSet>

#include <algorithm>

namespace tavrix {

namespace {

// A function-local static, built at the first call. There is no lock, so calls must not overlap
// between threads.
QSet<QString> &liveKeys()
{
    static QSet<QString> keys;
    return keys;
}

QString box() { return QString::fromLatin1(DraftJournal::kBox); }

// Initialization runs before the instance is handed out, so a draft can be written or read without
// earlier setup by the caller.
Store &store()
{
    StoreBootstrap::ensureInitialized();
    return Store::instance();
}

QCborMap toCbor(const EditorDraftRecord &d)
{
    QCborMap m;
    m.insert(QStringLiteral("noteId"), d.noteId ? QCborValue(*d.noteId) : QCborValue(nullptr));
    m.insert(QStringLiteral("title"), d.title);
    m.insert(QStringLiteral("content"), d.content);
    m.insert(QStringLiteral("categoryId"), d.categoryId ? QCborValue(*d.categoryId) : QCborValue(nullptr));
    QCborArray images;
    for (const QString &p : d.imagePaths)
        images.append(p);
    m.insert(QStringLiteral("imagePaths"), images);
    m.insert(QStringLiteral("writtenAt"), d.writtenAt);
    return m;
}

// Strict on noteId, title and content: a missing noteId is undefined, not null, and refuses the
// entry. The other fields are lenient: a wrong type leaves them empty.
std::optional<EditorDraftRecord> fromCbor(const QCborValue &key, const QCborValue &value)
{
    if (!key.isString() || !value.isMap())
        return std::nullopt;
    const QCborMap m = value.toMap();
    const QCborValue id = m.value(QStringLiteral("noteId"));
    const QCborValue title = m.value(QStringLiteral("title"));
    const QCborValue content = m.value(QStringLiteral("content"));
    if (!(id.isInteger() || id.isNull()) || !title.isString() || !content.isString())
        return std::nullopt;
    EditorDraftRecord d;
    d.key = key.toString();
    if (id.isInteger())
        d.noteId = id.toInteger();
    d.title = title.toString();
    d.content = content.toString();
    const QCborValue category = m.value(QStringLiteral("categoryId"));
    if (category.isString())
        d.categoryId = category.toString();
    for (const QCborValue &p : m.value(QStringLiteral("imagePaths")).toArray())
        if (p.isString())
            d.imagePaths << p.toString();
    d.writtenAt = m.value(QStringLiteral("writtenAt")).toString();
    return d;
}

} // namespace

// One key per editor: a write touches its own draft only.
void DraftJournal::write(const EditorDraftRecord &draft)
{
    store().write(box(), draft.key, toCbor(draft));
}

void DraftJournal::remove(const QString &key)
{
    store().remove(box(), key);
}

void DraftJournal::removeIfHolds(const QString &key, const QString &title, const QString &content)
{
    // An entry that does not decode gives no draft and stays in the store, as does one with newer
    // text.
    const auto d = fromCbor(QCborValue(key), store().read(box(), key));
    if (d && d->title == title && d->content == content)
        store().remove(box(), key);
}

QList<EditorDraftRecord> DraftJournal::readAll()
{
    QList<EditorDraftRecord> out;
    for (const auto &[key, value] : store().readBox(box()))
        if (auto d = fromCbor(QCborValue(key), value))
            out << *d;
    // Compares timestamps as strings, which is time order while they share one format and zone.
    // Equal times keep the store's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const EditorDraftRecord &a, const EditorDraftRecord &b) { return a.writtenAt < b.writtenAt; });
    return out;
}

void DraftJournal::clear()
{
    store().clearBox(box());
}

void DraftJournal::setLive(const QString &key, bool live)
{
    if (live)
        liveKeys().insert(key);
    else
        liveKeys().remove(key);
}

bool DraftJournal::isLive(const QString &key) { return liveKeys().contains(key); }

} // namespace tavrix
