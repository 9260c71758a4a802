/*
 * Turns a request into a call of one of the assistant functions, chosen by the action name, and
 * wraps the result as JSON. Transcription takes a multipart form with a file and is handled first,
 * because the other actions share one JSON body. The single-text actions fill a common reply map
 * that is sent at the end, while the batch action returns an array of its own.
 */
#include "http_common.h"

#include "assistant.h"

namespace devserver {

HttpResponse NotesHttpServer::ai(const HttpRequest &r, const QString &action)
{
    if (action == QLatin1String("transcribe")) {
        // Measured on the whole form; the extra 64 KiB leaves room for the boundaries and part
        // headers around the audio.
        if (r.body.size() > m_options.maxAudioBytes + 64 * 1024)
            fail(413, QStringLiteral("file_too_large"));
        const FormPart file = filePart(r);
        QCborMap reply;
        reply.insert(QStringLiteral("text"), assistant::transcribe(file.filename, file.data));
        return jsonResponse(200, reply);
    }
    const QCborMap body = jsonObject(r);
    QCborMap reply;
    if (action == QLatin1String("summarize")) {
        reply.insert(QStringLiteral("summary"), assistant::summarize(text(body, "content")));
    } else if (action == QLatin1String("analyze")) {
        reply = assistant::analyze(text(body, "content"), textList(body, "availableCategories"));
    } else if (action == QLatin1String("rewrite")) {
        const QString content = text(body, "content");
        const QString mode = text(body, "mode");
        // No value means that the mode is not known, not that the text came out empty.
        const std::optional<QString> out = assistant::rewrite(content, mode);
        if (!out)
            fail(400, QStringLiteral("unknown_mode"));
        reply.insert(QStringLiteral("rewrittenContent"), *out);
        reply.insert(QStringLiteral("mode"), mode);
    } else if (action == QLatin1String("categorize")) {
        const auto name = assistant::categorize(text(body, "content"), textList(body, "availableCategories"));
        reply.insert(QStringLiteral("categoryId"), name ? QCborValue(*name) : QCborValue(nullptr));
    } else if (action == QLatin1String("categorize-batch")) {
        const QCborValue notes = body.value(QStringLiteral("notes"));
        if (!notes.isArray())
            fail(400, notes.isUndefined() ? QStringLiteral("missing_field:notes") : QStringLiteral("invalid_field:notes"));
        const QStringList names = textList(body, "availableCategories");
        QCborArray out;
        // One bad entry fails the whole batch, so there are no partial answers. Results keep the
        // order of the notes.
        for (const QCborValue &n : notes.toArray()) {
            if (!n.isMap())
                fail(400, QStringLiteral("invalid_field:notes"));
            const QCborMap note = n.toMap();
            const QCborValue id = note.value(QStringLiteral("id"));
            if (!id.isInteger() && !id.isDouble())
                fail(400, QStringLiteral("invalid_field:notes.id"));
            const auto name = assistant::categorize(optionalText(note, "content").value_or(QString()), names);
            QCborMap item;
            // A fractional id is cut to its whole part, 12.7 to 12; an integer goes back as sent.
            item.insert(QStringLiteral("id"), id.isInteger() ? id : QCborValue(qint64(id.toDouble())));
            item.insert(QStringLiteral("category"), name ? QCborValue(*name) : QCborValue(nullptr));
            out.append(item);
        }
        return jsonResponse(200, out);
    } else {
        fail(404, QStringLiteral("not_found"));
    }
    return jsonResponse(200, reply);
}

} // namespace devserver
