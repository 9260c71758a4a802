// The hub's text: the record splitter gives the same records however the text is cut into messages; every
// record then goes through the handshake and message readers and the service's event readers. A message
// that reads is written again as exactly one record that reads back the same.
#include "fuzz_support.h"

#include "models/json_read.h"
#include "models/note.h"
#include "services/hub_codec.h"
#include "services/sync_service.h"

#include <QCborMap>
#include <QCoreApplication>

using namespace tavrix;
using namespace tavrix::hub;

namespace {

// Cut points drawn from the input's first bytes: the same input is always cut the same way.
QStringList cut(const QString &text, quint32 seed)
{
    QStringList pieces;
    quint32 state = seed | 1u;
    for (qsizetype at = 0; at < text.size();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Mostly short pieces, an empty one now and then.
        const qsizetype length = qsizetype(state % 9);
        pieces.append(text.mid(at, length));
        at += length;
    }
    return pieces;
}

QStringList feedAll(RecordSplitter &splitter, const QStringList &pieces)
{
    QStringList records;
    for (const QString &piece : pieces)
        records += splitter.feed(piece);
    return records;
}

// What the hub's writer keeps of a text: UTF-8 has no lone surrogates, they become U+FFFD.
QString asSent(const QString &text) { return QString::fromUtf8(text.toUtf8()); }

void checkRewritten(const Message &m)
{
    const QString record = writeMessage(m);
    FUZZ_CHECK(record.endsWith(QChar(kRecordSeparator)) && record.count(QChar(kRecordSeparator)) == 1, record);
    std::optional<Message> again;
    try {
        again = parseMessage(record.chopped(1));
    } catch (const ProtocolError &e) {
        FUZZ_CHECK(false, QStringLiteral("written message does not read: %1\n%2").arg(e.message(), record));
    }
    FUZZ_CHECK(again && again->type == m.type, record);
    FUZZ_CHECK(again->invocationId.has_value() == (m.invocationId.has_value() || m.type == MessageType::Completion), record);
    if (m.invocationId)
        FUZZ_CHECK(*again->invocationId == asSent(*m.invocationId), record);
    FUZZ_CHECK(again->target == asSent(m.target), record);
    FUZZ_CHECK(again->arguments.size() == m.arguments.size(), record);
    FUZZ_CHECK(again->error.has_value() == m.error.has_value() && (!m.error || *again->error == asSent(*m.error)), record);
    FUZZ_CHECK(again->allowReconnect == m.allowReconnect, record);
    FUZZ_CHECK(again->result.isUndefined() == (m.result.isUndefined() || m.error.has_value()), record);
}

void checkRecord(const QString &record, SyncService &service)
{
    try {
        parseHandshakeResponse(record);
    } catch (const ProtocolError &) {
    }
    std::optional<Message> m;
    try {
        m = parseMessage(record);
    } catch (const ProtocolError &e) {
        FUZZ_CHECK(!e.message().isEmpty(), record);
        return;
    }
    if (!m)
        return;
    switch (m->type) {
    case MessageType::Invocation:
        FUZZ_CHECK(!m->target.isEmpty(), record);
        // The service's event readers log and drop what they cannot read; nothing else may escape.
        service.handleEvent(m->target, m->arguments);
        break;
    case MessageType::Completion:
        FUZZ_CHECK(m->invocationId && !(m->error && !m->result.isUndefined()), record);
        break;
    default:
        break;
    }
    checkRewritten(*m);
}

struct Service
{
    SyncService service{QStringLiteral("http://127.0.0.1:9")};
    Service()
    {
        // A note the event reader hands on reads back equal from its written form.
        QObject::connect(&service, &SyncService::noteUpdated, [](const Note &note) {
            FUZZ_CHECK(Note::fromJson(note.toJson()) == note, QString::fromUtf8(json::write(note.toJson())));
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::setUp();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Service events;
    fuzz::InputReader in(data, size);
    const quint32 seed = quint32(in.byte()) | quint32(in.byte()) << 8 | quint32(in.byte()) << 16;
    const quint8 capByte = in.byte();
    const QString text = QString::fromUtf8(in.rest());

    RecordSplitter whole;
    const QStringList records = whole.feed(text);
    const QStringList pieces = cut(text, seed);
    RecordSplitter chunked;
    FUZZ_CHECK(feedAll(chunked, pieces) == records, text);
    FUZZ_CHECK(chunked.hasPartial() == whole.hasPartial(), text);

    // With a small cap a record longer than it may be dropped, depending on how it arrives; every other
    // record comes through, in order.
    const qsizetype cap = 1 + capByte % 32;
    RecordSplitter capped(cap);
    const QStringList kept = feedAll(capped, pieces);
    qsizetype k = 0;
    for (const QString &r : records) {
        if (k < kept.size() && kept.at(k) == r)
            ++k;
        else
            FUZZ_CHECK(r.size() > cap, QStringLiteral("record of %1 chars lost under a cap of %2").arg(r.size()).arg(cap));
    }
    FUZZ_CHECK(k == kept.size(), QStringLiteral("capped splitter made up a record"));

    for (const QString &record : records)
        checkRecord(record, events.service);
    return 0;
}
