// JSON record readers: the JSON reader itself, Note, NoteCategory, SyncOp, the sign-in and registration
// replies and the administration records. Every reader either fails with RecordError of the kind its
// reader documents, or gives a value that its writer's output reads back equal (through the JSON text the
// server gets and the CBOR the store keeps).
#include "fuzz_support.h"

#include "models/admin_records.h"
#include "models/auth_records.h"
#include "models/json_read.h"
#include "models/note.h"
#include "models/note_category.h"
#include "models/sync_op.h"

#include <QCborArray>
#include <QCborMap>

#include <cmath>

using namespace tavrix;

namespace {

QString show(const QCborValue &v) { return QString::fromUtf8(json::write(v)); }

// The value under key, else under the key with a capital first letter (a present key wins, null or not).
std::optional<QCborValue> eitherForm(const QCborMap &o, const QString &key)
{
    if (o.contains(key))
        return o.value(key);
    QString capital = key;
    capital[0] = capital[0].toUpper();
    if (o.contains(capital))
        return o.value(capital);
    return std::nullopt;
}

bool isNumber(const QCborValue &v) { return v.isInteger() || v.isDouble(); }

// Equal JSON values; a whole real and an integer of the same value differ, as they do for the reader.
bool sameValue(const QCborValue &a, const QCborValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const QCborArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.isMap()) {
        const QCborMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto i = x.constBegin(), j = y.constBegin(); i != x.constEnd(); ++i, ++j)
            if (!sameValue(i.key(), j.key()) || !sameValue(i.value(), j.value()))
                return false;
        return true;
    }
    return a == b;
}

bool hasInfinity(const QCborValue &v)
{
    if (v.isDouble())
        return std::isinf(v.toDouble());
    if (v.isArray()) {
        for (const QCborValue &e : v.toArray())
            if (hasInfinity(e))
                return true;
    }
    if (v.isMap()) {
        const QCborMap m = v.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            if (hasInfinity(it.value()))
                return true;
    }
    return false;
}

// The writer's text reads back as the same value (a number too large for a real reads as infinity and is
// written as null: no JSON text stands for it).
void checkJsonRoundTrip(const QCborValue &v)
{
    const QByteArray written = json::write(v);
    QCborValue again;
    try {
        again = json::parse(written);
    } catch (const RecordError &e) {
        FUZZ_CHECK(false, QStringLiteral("written JSON does not read: %1\n%2").arg(e.message(), QString::fromUtf8(written)));
    }
    if (!hasInfinity(v))
        FUZZ_CHECK(sameValue(again, v), QStringLiteral("%1\nreads back as\n%2").arg(show(v), show(again)));
    FUZZ_CHECK(json::write(again) == written, QString::fromUtf8(written));
    // The pretty form reads back as the compact one.
    FUZZ_CHECK(json::write(json::parse(json::write(v, 2))) == written, QString::fromUtf8(written));
}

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

// A note read from o reads back equal from each of its written forms.
template<typename Record>
void checkWrittenForms(const Record &r, Record (*fromJson)(const QCborMap &), const QString &what)
{
    const QCborMap written = r.toJson();
    FUZZ_CHECK(fromJson(written) == r, what + QStringLiteral(" from its own map differs: ") + show(written));
    const QCborValue text = json::parse(json::write(written));
    FUZZ_CHECK(text.isMap() && fromJson(text.toMap()) == r,
               what + QStringLiteral(" through JSON text differs: ") + show(written));
    const QCborValue cbor = QCborValue::fromCbor(written.toCborValue().toCbor());
    FUZZ_CHECK(cbor.isMap() && fromJson(cbor.toMap()) == r,
               what + QStringLiteral(" through CBOR differs: ") + show(written));
}

void checkNote(const QCborMap &o)
{
    Note note;
    const auto error = failureOf([&] { note = Note::fromJson(o); });
    const auto id = eitherForm(o, QStringLiteral("id"));
    const auto created = eitherForm(o, QStringLiteral("createdAt"));
    if (!id || !isNumber(*id)) {
        FUZZ_CHECK(error && error->kind() == RecordError::Kind::Format
                       && error->message() == QStringLiteral("Note.id beklenmeyen tip: ")
                                                  + (id ? json::textForm(*id) : QStringLiteral("null")),
                   error ? error->message() : QStringLiteral("read without an id: ") + show(o));
        return;
    }
    if (id->isDouble() && !(std::fabs(id->toDouble()) < 9.2e18)) {
        FUZZ_CHECK(error && error->kind() == RecordError::Kind::Type, show(o));
        return;
    }
    if (!created || created->isNull()) {
        FUZZ_CHECK(error && error->kind() == RecordError::Kind::Format && error->message() == QStringLiteral("Note tarih null"),
                   error ? error->message() : QStringLiteral("read without a date: ") + show(o));
        return;
    }
    if (!DateTime::parse(json::textForm(*created))) {
        FUZZ_CHECK(error && error->kind() == RecordError::Kind::DateFormat,
                   error ? error->message() : QStringLiteral("read with a bad date: ") + show(o));
        return;
    }
    if (error) {
        FUZZ_CHECK(error->kind() == RecordError::Kind::Type, error->message());
        return;
    }
    FUZZ_CHECK(note.id == (id->isInteger() ? id->toInteger() : qint64(std::trunc(id->toDouble()))), show(o));
    const auto title = eitherForm(o, QStringLiteral("title"));
    FUZZ_CHECK(note.title == (title && !title->isNull() ? json::textForm(*title) : QString()), show(o));
    checkWrittenForms<Note>(note, &Note::fromJson, QStringLiteral("Note"));
}

void checkCategory(const QCborMap &o)
{
    NoteCategory c;
    const auto error = failureOf([&] { c = NoteCategory::fromJson(o); });
    if (!o.value(QStringLiteral("id")).isString()) {
        FUZZ_CHECK(error && error->kind() == RecordError::Kind::Type, show(o));
        return;
    }
    if (error) {
        FUZZ_CHECK(error->kind() == RecordError::Kind::Type, error->message());
        return;
    }
    FUZZ_CHECK(NoteCategory::iconNames().contains(c.icon), c.icon);
    // The written colour has no alpha: it reads back opaque.
    NoteCategory opaque = c;
    opaque.color |= 0xFF000000u;
    checkWrittenForms<NoteCategory>(opaque, &NoteCategory::fromJson, QStringLiteral("NoteCategory"));
    FUZZ_CHECK(NoteCategory::fromJson(c.toJson()) == opaque, show(c.toJson()));
}

void checkSyncOp(const QCborMap &o)
{
    SyncOp op;
    const auto error = failureOf([&] { op = SyncOp::fromJson(o); });
    if (error) {
        FUZZ_CHECK(error->kind() == RecordError::Kind::Type, error->message());
        return;
    }
    FUZZ_CHECK(op.toJson().size() == 17, show(op.toJson()));
    checkWrittenForms<SyncOp>(op, &SyncOp::fromJson, QStringLiteral("SyncOp"));
}

// Readers without a writer: only the documented failures, and the values they promise.
void checkAccountAndAdmin(const QCborMap &o)
{
    auto onlyTypeOrDate = [&](const std::optional<RecordError> &e, const char *what) {
        FUZZ_CHECK(!e || e->kind() == RecordError::Kind::Type || e->kind() == RecordError::Kind::DateFormat,
                   QLatin1String(what) + QStringLiteral(": ") + e->message());
    };
    TokenResponse token;
    const auto tokenError = failureOf([&] { token = TokenResponse::fromJson(o); });
    onlyTypeOrDate(tokenError, "TokenResponse");
    if (!tokenError) {
        const QCborValue expires = o.value(QStringLiteral("expiresAtUtc"));
        FUZZ_CHECK(expires.isString() && DateTime::parse(expires.toString()), show(o));
    }
    onlyTypeOrDate(failureOf([&] { RegisterResponse::fromJson(o); }), "RegisterResponse");

    AdminStats stats;
    const auto statsError = failureOf([&] { stats = AdminStats::fromJson(o); });
    onlyTypeOrDate(statsError, "AdminStats");
    if (!statsError) {
        const QCborValue top = o.value(QStringLiteral("topUsers"));
        FUZZ_CHECK(stats.topUsers.size() == (top.isArray() ? top.toArray().size() : 0), show(o));
    }
    onlyTypeOrDate(failureOf([&] { TopUserItem::fromJson(o); }), "TopUserItem");
    onlyTypeOrDate(failureOf([&] { AdminUserListItem::fromJson(o); }), "AdminUserListItem");
    ModerationItem item;
    const auto itemError = failureOf([&] { item = ModerationItem::fromJson(o); });
    onlyTypeOrDate(itemError, "ModerationItem");
    if (!itemError) {
        const QCborValue title = o.value(QStringLiteral("title"));
        FUZZ_CHECK(item.title == (title.isUndefined() || title.isNull() ? QString() : json::textForm(title)), show(o));
    }
}

void checkObject(const QCborMap &o)
{
    checkNote(o);
    checkCategory(o);
    checkSyncOp(o);
    checkAccountAndAdmin(o);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    QCborValue value;
    try {
        value = json::parse(text);
    } catch (const RecordError &e) {
        FUZZ_CHECK(e.kind() == RecordError::Kind::Format && e.message().startsWith(QStringLiteral("Malformed JSON at offset ")),
                   e.message());
        return 0;
    }
    checkJsonRoundTrip(value);
    // An object is read as every record; a list (a listing) element by element.
    if (value.isMap()) {
        checkObject(value.toMap());
    } else if (value.isArray()) {
        for (const QCborValue &e : value.toArray())
            if (e.isMap())
                checkObject(e.toMap());
    }
    return 0;
}
