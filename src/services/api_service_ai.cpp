// The assistant's operations: analysis, summaries, rewriting, sorting into categories, transcription.
#include "services/api_service.h"

#include "models/json_read.h"
#include "services/api_replies.h"

// Requests are written with designated initializers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrix {

using namespace api_replies;

// Posts the text as a one-field JSON body and gives the reply's map back unread. The catch block
// has no co_return, so _throwApi must leave by throwing: a coroutine with a result must not run
// off its end.
QCoro::Task<QCborMap> ApiService::analyzeNote(QString content)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/ai/analyze"),
                        .json = oneField(QStringLiteral("content"), content)};
        // Awaited inside the try, so a failure raised while sending reaches the same catch as one
        // raised while reading the body.
        const Reply reply = co_await _send(std::move(request));
        co_return requireMap(reply.body);
    } catch (...) {
        // current_exception() holds the failure only while the handler runs, so it is taken here
        // and passed on with the operation's name.
        _throwApi(QStringLiteral("analyzeNote"), std::current_exception());
    }
}

QCoro::Task<QString> ApiService::summarizeNote(QString content)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/ai/summarize"),
                        .json = oneField(QStringLiteral("content"), content)};
        const Reply reply = co_await _send(std::move(request));
        const QCborMap map = requireMap(reply.body);
        // A map for which optText gives no value is not a failure: the caller gets this fixed text
        // in place of a summary.
        co_return json::optText(json::lookup(map, QStringLiteral("summary")), QStringLiteral("summary"))
            .value_or(QStringLiteral("Özet alınamadı"));
    } catch (...) {
        _throwApi(QStringLiteral("summarizeNote"), std::current_exception());
    }
}

// Both parameters are taken by value and so live in the coroutine's frame; content is read again
// after the await.
QCoro::Task<QString> ApiService::rewriteNote(QString content, QString mode)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("content"), content);
        body.insert(QStringLiteral("mode"), mode);
        Request request{.method = "POST", .path = QStringLiteral("/ai/rewrite"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        const QCborMap map = requireMap(reply.body);
        // Without a rewritten text the caller gets its own content back, which looks the same as a
        // rewrite that changed nothing.
        co_return json::optText(json::lookup(map, QStringLiteral("rewrittenContent")), QStringLiteral("rewrittenContent"))
            .value_or(content);
    } catch (...) {
        _throwApi(QStringLiteral("rewriteNote"), std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> ApiService::categorizeNote(QString content, QStringList availableCategories)
{
    try {
        QCborMap body;
        body.insert(QStringLiteral("content"), content);
        body.insert(QStringLiteral("availableCategories"), QCborArray::fromStringList(availableCategories));
        Request request{.method = "POST", .path = QStringLiteral("/ai/categorize"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        // The result stays optional, so the caller has to handle the case of no category as well
        // as a thrown failure.
        co_return optTextForm(requireMap(reply.body), QStringLiteral("categoryId"));
    } catch (...) {
        _throwApi(QStringLiteral("categorizeNote"), std::current_exception());
    }
}

// Sends all notes in one request, each reduced to its id and the start of its content, and returns
// the reply's list without reading its entries. An empty list of notes is still sent.
QCoro::Task<QCborArray> ApiService::categorizeBatch(QList<Note> notes, QStringList availableCategories)
{
    try {
        QCborArray items;
        for (const Note &note : notes) {
            // First 500 characters, without splitting a surrogate pair.
            const QString head = note.content.leading(500);
            // Sizes count UTF-16 units. With an emoji at units 499 and 500 the head ends in its
            // first half, so cut drops from 500 to 499 and the emoji is left out whole.
            qsizetype cut = head.size();
            if (cut == 500 && head.at(cut - 1).isHighSurrogate())
                --cut;
            QCborMap item;
            item.insert(QStringLiteral("id"), note.id);
            item.insert(QStringLiteral("content"), head.left(cut));
            items.append(item);
        }
        QCborMap body;
        body.insert(QStringLiteral("notes"), items);
        body.insert(QStringLiteral("availableCategories"), QCborArray::fromStringList(availableCategories));
        Request request{.method = "POST", .path = QStringLiteral("/ai/categorize-batch"), .json = body};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("categorizeBatch"), std::current_exception());
    }
}

// The recording travels as the request's file part, with no JSON body beside it.
QCoro::Task<QString> ApiService::transcribeAudio(QByteArray bytes, QString filename)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/ai/transcribe"),
                        .file = Request::FilePart{bytes, filename}};
        const Reply reply = co_await _send(std::move(request));
        const QCborMap map = requireMap(reply.body);
        // When optText gives no value the result is an empty string, so a caller cannot tell that
        // case from a transcription that is itself empty.
        co_return json::optText(json::lookup(map, QStringLiteral("text")), QStringLiteral("text")).value_or(QString());
    } catch (...) {
        _throwApi(QStringLiteral("transcribeAudio"), std::current_exception());
    }
}

} // namespace tavrix
