/*
 * Splits a multipart/form-data body into its parts in one forward pass. The boundary comes from
 * the content type, and the loop then steps from delimiter to delimiter, cutting out each part's
 * headers and data. A form is accepted only when its closing delimiter is reached; a body that
 * breaks off earlier gives no parts at all.
 */
#include "multipart.h"

#include <QRegularExpression>

namespace devserver {

namespace {

// The parameter must follow the start or a semicolon, so a search for "name" does not stop inside
// "filename". A missing parameter and an empty one both give an empty string.
QString parameter(const QByteArray &header, const char *name)
{
    // name="value" or name=value; the value of "filename" may hold any text except a quote.
    const QRegularExpression re(QStringLiteral(R"re((?:^|;)\s*%1\s*=\s*(?:"([^"]*)"|([^;\s]*)))re")
                                    .arg(QRegularExpression::escape(QString::fromLatin1(name))),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromUtf8(header));
    if (!m.hasMatch())
        return QString();
    // Group 1 is the quoted form and group 2 the bare one. For name="" both are empty and the
    // result is empty too.
    return m.capturedLength(1) > 0 || m.captured(2).isEmpty() ? m.captured(1) : m.captured(2);
}

} // namespace

std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = parameter(contentType, "boundary").toUtf8();
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    // Text before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    QList<FormPart> parts;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, not to the data, so it is
        // part of the search.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0)
            return std::nullopt;
        FormPart part;
        const QList<QByteArray> headers = body.mid(pos, headersEnd - pos).split('\n');
        for (QByteArray line : headers) {
            line = line.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                part.name = parameter(value, "name");
                part.filename = parameter(value, "filename");
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        // With headersEnd at 100 and next at 154, the data starts at 104 and is 50 bytes long.
        part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips the line break so that pos is again at the dashes of a delimiter, as the top of
        // the loop expects.
        pos = next + 2;
    }
}

} // namespace devserver
