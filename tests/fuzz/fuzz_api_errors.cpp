// ApiException message building from arbitrary replies: status (or none), content type and body as the
// REST client decodes them, turned into the exception by ApiService::_throwApi. The message keeps its parts
// in their order ("HTTP <method> <path> failed", the status in parentheses or the kind in brackets, " - "
// and the body), since the login page searches them.
#include "fuzz_support.h"

#include "models/json_read.h"
#include "models/record_error.h"
#include "services/api_exception.h"
#include "services/api_service.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>

#include <iterator>

using namespace tavrix;

namespace {

const ApiFailureKind kKinds[] = {ApiFailureKind::connectionTimeout, ApiFailureKind::sendTimeout,
                                 ApiFailureKind::receiveTimeout, ApiFailureKind::badResponse,
                                 ApiFailureKind::cancel, ApiFailureKind::connectionError, ApiFailureKind::unknown};

bool isJsonType(const QByteArray &contentType)
{
    const QString mime = QString::fromLatin1(contentType).section(u';', 0, 0).trimmed().toLower();
    return mime == QLatin1String("application/json")
        || (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
}

ApiException thrown(ApiService &api, const QString &operation, std::exception_ptr error)
{
    try {
        api._throwApi(operation, error);
    } catch (const ApiException &e) {
        return e;
    } catch (...) {
        FUZZ_CHECK(false, QStringLiteral("_throwApi threw something else than ApiException"));
    }
    FUZZ_CHECK(false, QStringLiteral("_throwApi returned"));
    std::abort();
}

// The rendered body: texts as they are, lists in brackets, maps in braces with "key: value" entries.
void checkRendered(const QCborValue &body, const QString &text)
{
    if (body.isString())
        FUZZ_CHECK(text == body.toString(), text);
    else if (body.isMap())
        FUZZ_CHECK(text.startsWith(u'{') && text.endsWith(u'}') && (body.toMap().isEmpty() || text.contains(QStringLiteral(": "))), text);
    else if (body.isArray())
        FUZZ_CHECK(text.startsWith(u'[') && text.endsWith(u']'), text);
    else
        FUZZ_CHECK(text == json::textForm(body), text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::setUp();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// Input: a kind byte, then lines "method", "path", "status" (empty or not a number: no reply arrived) and
// "content type", then the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ApiService api;
    fuzz::InputReader in(data, size);
    const ApiFailureKind transportKind = kKinds[in.byte() % std::size(kKinds)];
    const QByteArray method = in.until('\n');
    const QString path = QString::fromUtf8(in.until('\n'));
    bool numeric = false;
    const int statusValue = in.until('\n').toInt(&numeric);
    const std::optional<int> status = numeric ? std::optional(statusValue) : std::nullopt;
    const QByteArray contentType = in.until('\n');
    const QByteArray bytes = in.rest();
    const QString operation = QStringLiteral("getNotes");
    const QString head = QStringLiteral("HTTP ") + QString::fromLatin1(method) + u' ' + path + QStringLiteral(" failed");

    api._setStatus(ApiStatus::connecting);
    if (!status) {
        // No reply: the transport's kind in brackets, no body.
        const ApiException e = thrown(api, operation,
                                      std::make_exception_ptr(HttpFailure(transportKind, method, path, std::nullopt,
                                                                          std::nullopt, QStringLiteral("detail"))));
        FUZZ_CHECK(e.message() == head + QStringLiteral(" [") + failureKindName(transportKind) + u']', e.message());
        FUZZ_CHECK(e.kind() == transportKind && !e.statusCode() && e.httpFailure(), e.message());
        FUZZ_CHECK(api.status() == (isNetworkFailure(transportKind) ? ApiStatus::offline : ApiStatus::connecting), e.message());
        return 0;
    }

    const bool success = *status >= 200 && *status <= 299;
    std::optional<QCborValue> body;
    try {
        body = decodeReplyBody(bytes, QString::fromLatin1(contentType), !success);
    } catch (const RecordError &error) {
        // Only a success's JSON may fail to read; the operation then fails with the reader's text alone.
        FUZZ_CHECK(success && isJsonType(contentType) && error.kind() == RecordError::Kind::Format, error.message());
        const ApiException e = thrown(api, operation, std::current_exception());
        FUZZ_CHECK(e.message() == error.message() && !e.statusCode() && !e.kind() && !e.httpFailure(), e.message());
        FUZZ_CHECK(e.toString() == QStringLiteral("ApiException(getNotes): ") + error.message(), e.toString());
        return 0;
    }
    if (bytes.isEmpty())
        FUZZ_CHECK(!body, QStringLiteral("an empty reply has a body"));
    if (body && !isJsonType(contentType))
        FUZZ_CHECK(body->isString() && body->toString() == QString::fromUtf8(bytes), body->toString());
    if (body && isJsonType(contentType))
        FUZZ_CHECK(!body->isNull(), QStringLiteral("a JSON null is a body"));
    if (success)
        return 0;

    const ApiException e = thrown(api, operation,
                                  std::make_exception_ptr(HttpFailure(ApiFailureKind::badResponse, method, path, status,
                                                                      body, QStringLiteral("detail"))));
    QString expected = head + QStringLiteral(" (") + QString::number(*status) + u')';
    if (body) {
        const QString rendered = ApiException::renderBody(*body);
        checkRendered(*body, rendered);
        expected += QStringLiteral(" - ") + rendered;
    }
    FUZZ_CHECK(e.message() == expected, e.message() + QStringLiteral("\nexpected\n") + expected);
    FUZZ_CHECK(e.statusCode() == status && e.kind() == ApiFailureKind::badResponse, e.message());
    FUZZ_CHECK(e.toString() == QStringLiteral("ApiException(getNotes): ") + e.message(), e.toString());
    const QString lower = e.message().toLower();
    FUZZ_CHECK(lower.contains(QStringLiteral("http")) && lower.contains(QStringLiteral("failed")), e.message());
    // Any answer shows that the server is reachable.
    FUZZ_CHECK(api.status() == ApiStatus::online, e.message());
    return 0;
}
