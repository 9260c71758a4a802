// Values the store reads back from its file (which a crash or another program may have damaged): the
// notes list, a sync queue row, the id sets and the id -> text maps, all CBOR. Each reader fails only with
// RecordError or gives a value that reads back equal once written; the notes list read from the stream
// equals what the general CBOR decoder makes of the same bytes.
#include "fuzz_support.h"

#include "cache/notes_cache.h"
#include "models/json_read.h"
#include "models/record_error.h"
#include "models/sync_op.h"

#include <QCborArray>
#include <QCborMap>

using namespace tavrix;

namespace {

QString show(const QCborValue &v) { return QString::fromUtf8(json::write(v)); }

template<typename Read>
std::optional<RecordError> failureOf(Read read)
{
    try {
        read();
    } catch (const RecordError &e) {
        return e;
    }
    return std::nullopt;
}

QCborArray written(const QList<Note> &notes)
{
    QCborArray a;
    for (const Note &n : notes)
        a.append(n.toJson());
    return a;
}

// The notes of a well-formed value, read the plain way: maps of an array, keys in their text form, a
// repeated key with its first value (as QCborMap::value finds it).
QList<Note> plainNotes(const QCborValue &v)
{
    QList<Note> notes;
    if (!v.isArray())
        return notes;
    for (const QCborValue &e : v.toArray()) {
        if (!e.isMap())
            continue;
        QCborMap m = e.toMap();
        bool textKeys = true;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            textKeys = textKeys && it.key().isString();
        if (!textKeys) {
            QCborMap copy;
            for (auto it = m.constBegin(); it != m.constEnd(); ++it)
                if (!it.key().isContainer() && !it.key().isTag() && !copy.contains(json::textForm(it.key())))
                    copy.insert(json::textForm(it.key()), it.value());
            m = copy;
        }
        notes.append(Note::fromJson(m));
    }
    return notes;
}

void checkNotes(const QByteArray &bytes, const QCborValue &decoded, bool wellFormed)
{
    QList<Note> notes;
    const auto error = failureOf([&] { notes = NotesCache::notesFrom(bytes); });
    if (wellFormed) {
        QList<Note> plain;
        const auto plainError = failureOf([&] { plain = plainNotes(decoded); });
        FUZZ_CHECK(bool(error) == bool(plainError),
                   QStringLiteral("stream: %1, plain: %2").arg(error ? error->message() : QStringLiteral("read"),
                                                               plainError ? plainError->message() : QStringLiteral("read")));
        FUZZ_CHECK(error || notes == plain,
                   QStringLiteral("stream read\n%1\nplain read\n%2").arg(show(written(notes)), show(written(plain))));
    }
    if (error)
        return;
    const QByteArray again = QCborValue(written(notes)).toCbor();
    FUZZ_CHECK(NotesCache::notesFrom(again) == notes, show(written(notes)));
}

void checkQueueRow(const QCborValue &row)
{
    if (!row.isMap())
        return;  // the queue drops it
    SyncOp op;
    const auto error = failureOf([&] { op = SyncOp::fromJson(row.toMap()); });
    if (error) {
        FUZZ_CHECK(error->kind() == RecordError::Kind::Type, error->message());
        return;
    }
    const QCborValue again = QCborValue::fromCbor(op.toJson().toCborValue().toCbor());
    FUZZ_CHECK(again.isMap() && SyncOp::fromJson(again.toMap()) == op, show(op.toJson()));
}

void checkIdSet(const QCborValue &v)
{
    const IdSet ids = NotesCache::idSetFrom(v);
    QCborArray a;
    for (qint64 id : ids) {
        FUZZ_CHECK(ids.count(id) == 1, show(v));
        a.append(id);
    }
    FUZZ_CHECK(NotesCache::idSetFrom(QCborValue::fromCbor(QCborValue(a).toCbor())) == ids, show(v));
}

void checkIdTextMap(const QCborValue &v)
{
    IdTextMap map;
    const auto error = failureOf([&] { map = NotesCache::idTextMapFrom(v); });
    if (error) {
        FUZZ_CHECK(error->kind() == RecordError::Kind::Type, error->message());
        return;
    }
    QCborMap m;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        m.insert(it.key(), it.value() ? QCborValue(*it.value()) : QCborValue(nullptr));
    FUZZ_CHECK(NotesCache::idTextMapFrom(QCborValue::fromCbor(QCborValue(m).toCbor())) == map, show(v));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QCborParserError parseError;
    const QCborValue decoded = QCborValue::fromCbor(bytes, &parseError);
    const bool wellFormed = parseError.error == QCborError::NoError;
    checkNotes(bytes, decoded, wellFormed);
    // A queue row the decoder stops in is dropped as damaged; the others are read.
    if (wellFormed)
        checkQueueRow(decoded);
    // The id readers get what the store's read() hands them: the general decoder's value.
    checkIdSet(decoded);
    checkIdTextMap(decoded);
    return 0;
}
