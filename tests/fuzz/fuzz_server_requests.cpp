// The stand-in server's request handling, in process (no sockets): routing on the decoded path, headers,
// JSON and multipart bodies. Every request gets an answer (now or later) with a status below 500, JSON that
// reads, and, for the notes routes, notes the client's reader takes. Each input runs on a fresh in-memory
// store holding one account with a signed-in device and one note.
#include "fuzz_support.h"

#include "http_common.h"
#include "models/json_read.h"
#include "models/note.h"
#include "models/note_category.h"
#include "multipart.h"
#include "notes_http_server.h"
#include "server_store.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QUrl>

#include <memory>

using namespace devserver;
using namespace tavrix;

namespace {

const QByteArray kToken = "fuzz-token-of-the-signed-in-device";
const QString kAdminKey = QStringLiteral("fuzz-admin-key");

struct Server
{
    ServerStore store;
    std::unique_ptr<NotesHttpServer> http;

    Server()
    {
        QString error;
        FUZZ_CHECK(store.open(QString(), &error), error);
        ServerOptions options;
        options.quiet = true;
        options.adminKey = kAdminKey;
        options.adminRetryDelayMs = 0;
        options.pbkdf2Iterations = 1;
        options.autoApprove = true;
        options.maxJsonBytes = 64 * 1024;
        options.maxUploadBytes = 64 * 1024;
        options.maxAudioBytes = 64 * 1024;
        http = std::make_unique<NotesHttpServer>(options, store);
        const QString now = DateTime::nowUtc().toIso8601();
        const auto user = store.createUser(QStringLiteral("fuzz"), "salt", "hash", 1, true, false,
                                           QStringLiteral("device-1"), now);
        FUZZ_CHECK(user.has_value(), QStringLiteral("no account"));
        store.signInDevice(user->id, QStringLiteral("device-1"), QStringLiteral("Fuzz PC"), tokenHash(kToken),
                           QDateTime::currentMSecsSinceEpoch() + 3600 * 1000, now);
        Note note;
        note.id = store.nextNoteId();
        note.title = QStringLiteral("first");
        note.content = QStringLiteral("text of the first note");
        note.createdAt = DateTime::nowUtc();
        FUZZ_CHECK(store.insertNote(user->id, NoteRow{note.id, user->id, note.title, note.content, false,
                                                      note.createdAt.toIso8601(), json::write(note.toJson())},
                                    QDateTime::currentMSecsSinceEpoch()),
                   QStringLiteral("no note"));
    }
};

// A later answer arrives through the event loop (password hashing runs on other threads).
HttpResponse settle(const HttpResponse &response)
{
    if (!response.later)
        return response;
    std::optional<HttpResponse> answer;
    response.later([&answer](const HttpResponse &a) { answer = a; });
    const QDeadlineTimer deadline(10000);
    while (!answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    FUZZ_CHECK(answer.has_value(), QStringLiteral("a later answer never came"));
    return settle(*answer);
}

void checkMultipart(const HttpRequest &r)
{
    const auto parts = parseMultipart(r.header("Content-Type"), r.body);
    if (!parts)
        return;
    qsizetype from = 0;
    for (const FormPart &p : *parts) {
        // Each part's data is a piece of the body that ends at the next delimiter, in order. (The same
        // bytes may stand earlier, in the preamble or a part's headers, without a delimiter after them.)
        const qsizetype at = r.body.indexOf(p.data + "\r\n--", from);
        FUZZ_CHECK(at >= 0, QString::fromLatin1(r.body.left(400)));
        from = at + p.data.size();
    }
}

void checkAnswer(const HttpRequest &r, const HttpResponse &response)
{
    const QString what = QString::fromLatin1(r.method) + u' ' + r.path + QStringLiteral(" -> ")
                         + QString::number(response.status) + u' ' + QString::fromUtf8(response.body.left(300));
    FUZZ_CHECK(response.status >= 100 && response.status < 500, what);
    if (response.contentType != "application/json" || response.body.isEmpty())
        return;
    QCborValue body;
    try {
        body = json::parse(response.body);
    } catch (const RecordError &e) {
        FUZZ_CHECK(false, e.message() + u'\n' + what);
    }
    if (response.status >= 400) {
        FUZZ_CHECK(body.isMap() && body.toMap().value(QStringLiteral("error")).isString(), what);
        return;
    }
    // What the client reads from the notes and categories routes.
    const QStringList &s = r.segments;
    try {
        if (s.size() >= 1 && s.at(0) == QLatin1String("notes")) {
            if (body.isArray()) {
                for (const QCborValue &n : body.toArray())
                    Note::fromJson(n.toMap());
            } else {
                const Note sent = Note::fromJson(json::parse(r.body).toMap());
                const Note answered = Note::fromJson(body.toMap());
                FUZZ_CHECK(answered.title == sent.title && answered.content == sent.content, what);
            }
        } else if (s.size() == 1 && s.at(0) == QLatin1String("categories") && body.isArray()) {
            for (const QCborValue &c : body.toArray())
                NoteCategory::fromJson(c.toMap());
        }
    } catch (const RecordError &e) {
        FUZZ_CHECK(false, QStringLiteral("the client cannot read the answer: ") + e.message() + u'\n' + what);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::setUp();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// Input: a flags byte (bit 0: the device's token, bit 1: the administrator key), the request line
// "METHOD target", header lines "Name: value", an empty line, the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputReader in(data, size);
    const quint8 flags = in.byte();
    const QByteArray requestLine = in.until('\n');
    const qsizetype blank = requestLine.indexOf(' ');
    HttpRequest r;
    r.method = blank < 0 ? requestLine : requestLine.left(blank);
    const QUrl url = QUrl::fromEncoded(blank < 0 ? QByteArray("/") : requestLine.mid(blank + 1).trimmed());
    if (!url.isValid())
        return 0;  // the HTTP layer refuses it
    r.path = url.path(QUrl::FullyDecoded);
    r.segments = r.path.split(u'/', Qt::SkipEmptyParts);
    r.query = QUrlQuery(url);
    while (!in.atEnd()) {
        const QByteArray line = in.until('\n');
        if (line.trimmed().isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (flags & 1)
        r.headers.append({"Authorization", "Bearer " + kToken});
    if (flags & 2)
        r.headers.append({"X-Admin-Key", kAdminKey.toUtf8()});
    r.body = in.rest();
    r.peer = QStringLiteral("127.0.0.1");

    checkMultipart(r);
    Server server;
    HttpRequest request = r;
    const HttpResponse response = settle(server.http->answerInProcess(request));
    checkAnswer(r, response);
    return 0;
}
