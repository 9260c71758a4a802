/*
 * Stores uploaded files under random names and serves them back. upload takes the file out of the
 * multipart form, saves it with a type worked out from name and content, and answers with a link
 * built by publicBaseUrl. download later decides by that stored type whether a browser may show
 * the file or has to save it.
 */
#include "http_common.h"

#include "multipart.h"

#include <QMimeDatabase>
#include <QRegularExpression>

namespace devserver {

// ---- uploads

QString NotesHttpServer::publicBaseUrl(const HttpRequest &r) const
{
    // The address the client used, so the file is reachable from where the client is.
    static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
    // The header comes from the client, so only a plain host with an optional port is used, such
    // as localhost:8080. One with a slash or a space falls back to m_baseUrl.
    const QString host = QString::fromLatin1(r.header("Host"));
    if (!host.isEmpty() && hostRe.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return m_baseUrl;
}

// The form's part named "file"; a body that is no such form is refused.
FormPart NotesHttpServer::filePart(const HttpRequest &r)
{
    const auto parts = parseMultipart(r.header("Content-Type"), r.body);
    if (!parts)
        fail(400, QStringLiteral("invalid_multipart"));
    const auto it = std::find_if(parts->cbegin(), parts->cend(),
                                 [](const FormPart &p) { return p.name == QLatin1String("file"); });
    if (it == parts->cend())
        fail(400, QStringLiteral("missing_field:file"));
    return *it;
}

HttpResponse NotesHttpServer::upload(const HttpRequest &r)
{
    // A first check that spares parsing an oversized body, with 64 KiB allowed for the form's own
    // framing. The file itself is measured exactly further down.
    if (r.body.size() > m_options.maxUploadBytes + 64 * 1024)
        fail(413, QStringLiteral("file_too_large"));
    const FormPart file = filePart(r);
    if (file.data.size() > m_options.maxUploadBytes)
        fail(413, QStringLiteral("file_too_large"));

    // The stored name is random; the sent name only suggests the type.
    static const QRegularExpression extRe(QStringLiteral("\\.([A-Za-z0-9]{1,8})$"));
    // Up to 8 letters or digits after the last dot are kept: "Photo.JPG" adds ".jpg", and
    // "a.tar.gz" only ".gz".
    const auto ext = extRe.match(file.filename);
    QString name = QString::fromLatin1(randomToken(18));
    if (ext.hasMatch())
        name += QLatin1Char('.') + ext.captured(1).toLower();
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(file.filename, file.data);
    if (!m_store.insertUpload(name, r.session->userId, file.filename.left(255), mime.name(), file.data, nowIso()))
        fail(500, QStringLiteral("storage_failed"));
    QCborMap reply;
    reply.insert(QStringLiteral("url"), publicBaseUrl(r) + QStringLiteral("/uploads/") + name);
    reply.insert(QStringLiteral("fileName"), file.filename);
    reply.insert(QStringLiteral("size"), qint64(file.data.size()));
    return jsonResponse(201, reply);
}

HttpResponse NotesHttpServer::download(const QString &name)
{
    const std::optional<UploadRow> u = m_store.upload(name);
    if (!u)
        fail(404, QStringLiteral("not_found"));
    HttpResponse r;
    r.body = u->data;
    // SVG is left out of the images because it can carry script that a browser would run on
    // opening it.
    const bool inlineSafe = (u->mime.startsWith(QLatin1String("image/")) && u->mime != QLatin1String("image/svg+xml"))
                            || u->mime.startsWith(QLatin1String("audio/"));
    r.contentType = inlineSafe ? u->mime.toLatin1() : QByteArray("application/octet-stream");
    // Keeps browsers from guessing another type from the bytes, which would undo the choice above.
    r.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    if (!inlineSafe)
        r.headers.append(qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment")));
    return r;
}

} // namespace devserver
