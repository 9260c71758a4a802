#include "cache/notes_cache.h"

#include "cache/large_buffer.h"
#include "cache/search_index.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/json_read.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavrix {

namespace {

const QString kBoxName = QString::fromLatin1(NotesCache::kBox);

QCborValue readKey(const char *key)
{
    NotesCache::ensureInitialized();
    return Store::instance().read(kBoxName, QString::fromLatin1(key));
}

void writeKey(const char *key, const QCborValue &value)
{
    NotesCache::ensureInitialized();
    Store::instance().write(kBoxName, QString::fromLatin1(key), value);
}

QCborArray idArray(const IdSet &ids)
{
    QCborArray a;
    for (qint64 id : ids)
        a.append(id);
    return a;
}

QCborMap idTextMap(const IdTextMap &map)
{
    // Sorted keys, so the same map is always stored the same way.
    QList<qint64> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    QCborMap m;
    for (qint64 k : keys) {
        const auto &v = map.value(k);
        m.insert(k, v ? QCborValue(*v) : QCborValue(nullptr));
    }
    return m;
}

} // namespace

void NotesCache::ensureInitialized() { StoreBootstrap::ensureInitialized(); }

namespace {

Store::NoteRow rowOf(const Note &note)
{
    return {note.id, QCborValue(note.toJson()).toCbor()};
}

QList<Store::NoteRow> rowsOf(const QList<Note> &notes)
{
    QList<Store::NoteRow> rows;
    rows.reserve(notes.size());
    for (const Note &n : notes)
        rows.append(rowOf(n));
    return rows;
}

} // namespace

void NotesCache::writeNotes(const QList<Note> &notes)
{
    ensureInitialized();
    Store::instance().writeNoteRows(rowsOf(notes));
}

void NotesCache::writeNoteChanges(const QList<Note> &changed, const QList<qint64> &removed, const QList<Note> &order)
{
    ensureInitialized();
    QList<Store::NoteRow> rows;
    rows.reserve(changed.size());
    for (const Note &n : changed)
        rows.append(rowOf(n));
    const auto neighbours = [&](qint64 id) -> std::optional<std::pair<std::optional<qint64>, std::optional<qint64>>> {
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (order[i].id != id)
                continue;
            return std::pair{i > 0 ? std::optional(order[i - 1].id) : std::nullopt,
                             i + 1 < order.size() ? std::optional(order[i + 1].id) : std::nullopt};
        }
        return std::nullopt;
    };
    Store::instance().changeNoteRows(rows, removed, neighbours, [&] { return rowsOf(order); });
}

namespace {

// Equal notes; texts shared with the other's (the usual case of a note left as it was) compare without a
// scan of their characters, and contents by their held forms (no decoding). Field by field, without copies: at 100,000 notes copies cost tens of ms.
bool sameNote(const Note &a, const Note &b)
{
    static_assert(sizeof(Note) == 344, "a field was added to Note: compare it here too");
    const auto sameText = [](const QString &x, const QString &y) {
        return (x.size() == y.size() && x.constData() == y.constData()) || x == y;
    };
    return a.id == b.id && a.content == b.content && sameText(a.title, b.title) && a.createdAt == b.createdAt
           && a.color == b.color && a.categoryId == b.categoryId && a.isArchived == b.isArchived
           && a.isTrashed == b.isTrashed && a.trashedAt == b.trashedAt && a.dueDate == b.dueDate
           && a.isReminderSet == b.isReminderSet && a.isVoiceNote == b.isVoiceNote && a.audioPath == b.audioPath
           && a.aiSummary == b.aiSummary && a.imagePaths == b.imagePaths && a.deviceId == b.deviceId
           && a.deviceName == b.deviceName;
}

// Positions (into `places`) of a longest strictly rising run: the notes that keep their order.
QList<qsizetype> longestRising(const QList<qsizetype> &places)
{
    QList<qsizetype> tails, tailAt, previous(places.size(), -1);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), places[i]);
        const qsizetype k = it - tails.begin();
        if (it == tails.end()) {
            tails.append(places[i]);
            tailAt.append(i);
        } else {
            *it = places[i];
            tailAt[k] = i;
        }
        previous[i] = k > 0 ? tailAt[k - 1] : -1;
    }
    QList<qsizetype> run(tails.size());
    for (qsizetype i = tailAt.isEmpty() ? -1 : tailAt.last(), k = tails.size() - 1; i >= 0; i = previous[i], --k)
        run[k] = i;
    return run;
}

} // namespace

void NotesCache::writeListing(const QList<Note> &before, const QList<Note> &after, bool distinctIds)
{
    ensureInitialized();
    // With ids known distinct in both, the notes equal at both ends stay as stored: only the stretch between
    // them is looked at (a listing of 200 among 100,000 held notes).
    qsizetype head = 0, tail = 0;
    if (distinctIds) {
        while (head < before.size() && head < after.size() && sameNote(before[head], after[head]))
            ++head;
        while (tail < before.size() - head && tail < after.size() - head
               && sameNote(before[before.size() - 1 - tail], after[after.size() - 1 - tail]))
            ++tail;
    }
    const qsizetype beforeEnd = before.size() - tail, afterEnd = after.size() - tail;
    const auto indexOf = [head](const QList<Note> &list, qsizetype end, QHash<qint64, qsizetype> &index) {
        index.reserve(end - head);
        for (qsizetype i = head; i < end; ++i)
            if (index.contains(list[i].id))
                return false;
            else
                index.insert(list[i].id, i);
        return true;
    };
    QHash<qint64, qsizetype> was, at;
    const std::optional<int> storedRows = Store::instance().countNoteRows();
    if (before.isEmpty() || !storedRows || *storedRows != before.size() || !indexOf(before, beforeEnd, was)
        || !indexOf(after, afterEnd, at)) {
        writeNotes(after);
        return;
    }
    QList<qint64> removed;
    for (qsizetype j = head; j < beforeEnd; ++j)
        if (!at.contains(before[j].id))
            removed.append(before[j].id);
    // The notes of both lists, in the new order, by their place before: those off a longest rising run moved
    // (removed, and written again as new in their new place).
    QList<qsizetype> common, places;
    for (qsizetype i = head; i < afterEnd; ++i)
        if (const auto w = was.constFind(after[i].id); w != was.cend()) {
            common.append(i);
            places.append(*w);
        }
    QList<bool> stored(after.size(), false);
    std::fill(stored.begin(), stored.begin() + head, true);
    std::fill(stored.begin() + afterEnd, stored.end(), true);
    for (qsizetype k : longestRising(places))
        stored[common[k]] = true;
    QList<Store::NoteRow> rows;
    qsizetype fresh = 0;
    for (qsizetype i = head; i < afterEnd; ++i) {
        if (!stored[i]) {
            ++fresh;
            if (was.contains(after[i].id))
                removed.append(after[i].id);
        } else if (!sameNote(before[was.value(after[i].id)], after[i])) {
            rows.append(rowOf(after[i]));
        }
    }
    // Many new places: one write of the whole list is cheaper than finding each its place.
    if (fresh > std::max<qsizetype>(1000, after.size() / 4)) {
        writeNotes(after);
        return;
    }
    // The new rows, each between stored neighbours (the store halves the room between them): a run at the
    // front from its last note backwards (each goes before the stored front), one at the end from its first
    // on (each after the last), one in between middle first, then the middles of its halves.
    const std::function<void(qsizetype, qsizetype)> middlesFirst = [&](qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        const qsizetype mid = from + (to - from) / 2;
        rows.append(rowOf(after[mid]));
        middlesFirst(from, mid);
        middlesFirst(mid + 1, to);
    };
    for (qsizetype i = 0; i < after.size();) {
        if (stored[i]) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < after.size() && !stored[end])
            ++end;
        if (i == 0)
            for (qsizetype j = end - 1; j >= i; --j)
                rows.append(rowOf(after[j]));
        else if (end == after.size())
            for (qsizetype j = i; j < end; ++j)
                rows.append(rowOf(after[j]));
        else
            middlesFirst(i, end);
        i = end;
    }
    const auto neighbours = [&](qint64 id) -> std::optional<std::pair<std::optional<qint64>, std::optional<qint64>>> {
        const auto found = at.constFind(id);
        if (found == at.cend())
            return std::nullopt;
        const qsizetype i = *found;
        std::optional<qint64> left, right;
        for (qsizetype j = i - 1; j >= 0 && !left; --j)
            if (stored[j])
                left = after[j].id;
        for (qsizetype j = i + 1; j < after.size() && !right; ++j)
            if (stored[j])
                right = after[j].id;
        stored[i] = true;  // placed now: the next new row goes next to it
        return std::pair{left, right};
    };
    Store::instance().changeNoteRows(rows, removed, neighbours, [&] { return rowsOf(after); });
}

bool NotesCache::writeNoteMoved(qint64 from, const Note &note)
{
    ensureInitialized();
    return Store::instance().moveNoteRow(from, rowOf(note));
}

namespace {

// Keys in text form, as the JSON reader expects. A key that comes again (only in damaged or foreign bytes)
// counts once, with its first value, as the lookups of a map as decoded find it. `damaged`: the map comes
// from bytes the decoder stopped in; Qt 6.4 can leave such a map with a key and no value, and a lookup of
// that key reads past the map's memory, so it is copied pair by pair (iteration stops before) first.
Note noteFrom(QCborMap m, bool damaged = false)
{
    bool textKeys = true;
    for (auto it = m.constBegin(); it != m.constEnd() && textKeys; ++it)
        textKeys = it.key().isString();
    if (!textKeys || damaged) {
        QCborMap copy;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            // A list, map or tag names no field; the text of maps nested as keys grows exponentially.
            if (it.key().isContainer() || it.key().isTag())
                continue;
            const QString key = json::textForm(it.key());
            if (!copy.contains(key))
                copy.insert(key, it.value());
        }
        m = copy;
    }
    return Note::fromJson(m);
}

// Skips one whole value: a tag together with the value it tags (QCborStreamReader::next leaves that one).
bool skipValue(QCborStreamReader &r)
{
    QCborValue::fromCbor(r);
    return r.lastError() == QCborError::NoError;
}

// Reads one element of the list straight from the stored bytes. A note's content goes from its UTF-8 bytes
// into its QString in one pass: through a QCborValue a note of many megabytes was copied three times more.
// Absent when the bytes are not well-formed CBOR (the caller then reads them the general way); holds no note
// when the element is not a map.
std::optional<std::optional<Note>> streamNote(QCborStreamReader &r, qsizetype available)
{
    const QString contentKey = QStringLiteral("content");
    if (!r.isMap()) {
        if (!skipValue(r))
            return std::nullopt;
        return std::optional<Note>();
    }
    if (!r.enterContainer())
        return std::nullopt;
    QCborMap m;
    std::optional<QString> content;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        const QCborValue key = QCborValue::fromCbor(r);
        if (r.lastError() != QCborError::NoError || !r.hasNext())
            return std::nullopt;
        if (m.contains(key)) {
            // A key that comes again keeps its first value, as in the general decoder's map.
            if (!skipValue(r))
                return std::nullopt;
            continue;
        }
        if (r.isString() && key.isString() && key.toString() == contentKey) {
            if (r.isLengthKnown() && r.length() >= quint64(LargeBuffer::kThreshold)
                && r.length() < quint64(available)) {
                LargeBuffer utf8(qsizetype(r.length()));
                qsizetype filled = 0;
                auto chunk = r.readStringChunk(utf8.data(), utf8.size());
                for (; chunk.status == QCborStreamReader::Ok && filled < utf8.size();
                     chunk = r.readStringChunk(utf8.data() + filled, utf8.size() - filled))
                    filled += chunk.data;
                if (chunk.status != QCborStreamReader::EndOfString || filled != utf8.size())
                    return std::nullopt;
                content = decodeLargeUtf8(utf8.view());
                if (!content)
                    return std::nullopt;
                m.insert(key, QString());
                continue;
            }
            QString text;
            auto chunk = r.readString();
            for (; chunk.status == QCborStreamReader::Ok; chunk = r.readString()) {
                if (text.isNull())
                    text = std::move(chunk.data);
                else
                    text += chunk.data;
            }
            if (chunk.status == QCborStreamReader::Error)
                return std::nullopt;
            content = std::move(text);
            m.insert(key, QString());
            continue;
        }
        const QCborValue value = QCborValue::fromCbor(r);
        if (r.lastError() != QCborError::NoError)
            return std::nullopt;
        m.insert(key, value);
    }
    if (r.lastError() != QCborError::NoError || !r.leaveContainer())
        return std::nullopt;
    Note n = noteFrom(std::move(m));
    if (content)
        n.content = std::move(*content);
    return std::optional(std::move(n));
}

// The list kept as one value (a store not converted to rows), the same way.
std::optional<QList<Note>> streamNotes(QByteArrayView bytes)
{
    QCborStreamReader r(bytes.data(), bytes.size());
    QList<Note> notes;
    if (!r.isArray())
        return r.lastError() == QCborError::NoError ? std::optional(notes) : std::nullopt;
    // Each element takes at least a byte: a damaged length cannot make a small value reserve much.
    if (r.isLengthKnown())
        notes.reserve(qsizetype(std::min<quint64>({r.length(), quint64(bytes.size()), 1u << 20})));
    if (!r.enterContainer())
        return std::nullopt;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        std::optional<std::optional<Note>> element = streamNote(r, bytes.size());
        if (!element)
            return std::nullopt;
        if (*element)
            notes.append(std::move(**element));
    }
    if (r.lastError() != QCborError::NoError || !r.leaveContainer())
        return std::nullopt;
    return notes;
}

} // namespace

QList<Note> NotesCache::readNotes()
{
    ensureInitialized();
    QList<Note> notes;
    const bool inRows = Store::instance().readNoteRows([&](QByteArrayView body) {
        if (std::optional<Note> n = noteFromRow(body))
            notes.append(std::move(*n));
    });
    if (inRows)
        return notes;
    Store::instance().readBytes(kBoxName, QStringLiteral("notes"), [&](QByteArrayView bytes) { notes = notesFrom(bytes); });
    return notes;
}

std::optional<Note> NotesCache::noteFromRow(QByteArrayView body)
{
    QCborStreamReader r(body.data(), body.size());
    if (std::optional<std::optional<Note>> element = streamNote(r, body.size()))
        return std::move(*element);
    // Damaged bytes: whatever the general decoder makes of them.
    QCborParserError error;
    const QCborValue v = QCborValue::fromCbor(QByteArray::fromRawData(body.data(), body.size()), &error);
    if (v.isMap())
        return noteFrom(v.toMap(), error.error != QCborError::NoError);
    return std::nullopt;
}

int NotesCache::countNotes()
{
    ensureInitialized();
    if (const std::optional<int> rows = Store::instance().countNoteRows())
        return *rows;
    return int(readNotes().size());
}

QList<Note> NotesCache::notesFrom(QByteArrayView bytes)
{
    if (auto streamed = streamNotes(bytes))
        return std::move(*streamed);
    // Damaged bytes: whatever the general decoder makes of them.
    QList<Note> notes;
    QCborParserError error;
    const QCborValue v = QCborValue::fromCbor(QByteArray::fromRawData(bytes.data(), bytes.size()), &error);
    if (!v.isArray())
        return notes;
    const QCborArray a = v.toArray();
    notes.reserve(a.size());
    for (const QCborValue &e : a)
        if (e.isMap())
            notes.append(noteFrom(e.toMap(), error.error != QCborError::NoError));
    return notes;
}

IdSet NotesCache::idSetFrom(const QCborValue &value)
{
    IdSet ids;
    if (!value.isArray())
        return ids;
    for (const QCborValue &e : value.toArray()) {
        qint64 id;
        if (e.isInteger())
            id = e.toInteger();
        else if (e.isDouble() && std::isfinite(e.toDouble()) && std::fabs(e.toDouble()) < 9.2e18)
            id = qint64(std::trunc(e.toDouble()));
        else
            continue;
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

IdTextMap NotesCache::idTextMapFrom(const QCborValue &value)
{
    IdTextMap map;
    if (!value.isMap())
        return map;
    const QCborMap m = value.toMap();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (!it.key().isInteger())
            json::typeError(QStringLiteral("key"), QStringLiteral("int"), it.key());
        const QCborValue v = it.value();
        if (v.isNull())
            map.insert(it.key().toInteger(), std::nullopt);
        else if (v.isString())
            map.insert(it.key().toInteger(), v.toString());
        else
            json::typeError(QStringLiteral("value"), QStringLiteral("String?"), v);
    }
    return map;
}

void NotesCache::writePinnedIds(const IdSet &ids) { writeKey("pinned_ids", idArray(ids)); }
void NotesCache::writeFavoriteIds(const IdSet &ids) { writeKey("favorite_ids", idArray(ids)); }
void NotesCache::writeArchivedIds(const IdSet &ids) { writeKey("archived_ids", idArray(ids)); }
void NotesCache::writeTrashedIds(const IdSet &ids) { writeKey("trashed_ids", idArray(ids)); }
IdSet NotesCache::readPinnedIds() { return idSetFrom(readKey("pinned_ids")); }
void NotesCache::writeUncertainCreates(const IdSet &ids) { writeKey("uncertain_creates", idArray(ids)); }
IdSet NotesCache::readUncertainCreates() { return idSetFrom(readKey("uncertain_creates")); }
IdSet NotesCache::readFavoriteIds() { return idSetFrom(readKey("favorite_ids")); }
IdSet NotesCache::readArchivedIds() { return idSetFrom(readKey("archived_ids")); }
IdSet NotesCache::readTrashedIds() { return idSetFrom(readKey("trashed_ids")); }

void NotesCache::writeNoteColors(const IdTextMap &map) { writeKey("note_colors", idTextMap(map)); }
void NotesCache::writeNoteCategories(const IdTextMap &map) { writeKey("note_categories", idTextMap(map)); }
IdTextMap NotesCache::readNoteColors() { return idTextMapFrom(readKey("note_colors")); }
IdTextMap NotesCache::readNoteCategories() { return idTextMapFrom(readKey("note_categories")); }

void NotesCache::clear()
{
    ensureInitialized();
    Store::instance().clearBox(kBoxName);
    SearchIndex::clear();  // the texts' folded copies go with the notes
}

} // namespace tavrix
