// The account (sign-in, registration, sign-out, deletion) and uploads.
#include "services/api_service.h"

#include "models/json_read.h"
#include "services/api_replies.h"

// Requests are written with designated initializers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrix {

using namespace api_replies;

// Sent without identity headers, so a token left from an earlier sign-in does not go along and a
// 401 for wrong credentials does not emit signInRejected. The new token is only returned; the
// caller has to pass it to setToken.
QCoro::Task<TokenResponse> ApiService::login(LoginRequest credentials)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/auth/token"),
                        .auth = Request::Auth::none,
                        .json = credentials.toJson()};
        const Reply reply = co_await _send(std::move(request));
        // Converted inside the try block, so a reply of the wrong shape also reaches the caller as
        // ApiException.
        co_return TokenResponse::fromJson(requireMap(reply.body));
    } catch (...) {
        _throwApi(QStringLiteral("login"), std::current_exception());
    }
}

// Needs no identity, like login. Failures carry the operation name "register", not the method's
// name.
QCoro::Task<RegisterResponse> ApiService::registerUser(RegisterRequest credentials)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/auth/register"),
                        .auth = Request::Auth::none,
                        .json = credentials.toJson()};
        const Reply reply = co_await _send(std::move(request));
        co_return RegisterResponse::fromJson(requireMap(reply.body));
    } catch (...) {
        _throwApi(QStringLiteral("register"), std::current_exception());
    }
}

// Signs out the device named by the argument, which need not be the one set by setDevice. The
// stored token is left alone, so clearing it is up to the caller.
QCoro::Task<void> ApiService::logout(QString deviceId)
{
    try {
        // An empty id throws here, inside the try block, and becomes an ApiException with no
        // request sent.
        Request request{.method = "DELETE", .path = QStringLiteral("/auth/devices/") + pathSegment(deviceId)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("logout"), std::current_exception());
    }
}

QCoro::Task<void> ApiService::deleteAccount()
{
    try {
        // These values override the common limits in _send: by default a silent server is given up
        // after 15 seconds of waiting for the reply instead of 30.
        Request request{.method = "DELETE",
                        .path = QStringLiteral("/auth/account"),
                        .sendTimeout = m_timeouts.deleteAccountSend,
                        .receiveTimeout = m_timeouts.deleteAccountReceive};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteAccount"), std::current_exception());
    }
}

// A reply object without "url", or with a null one, gives an empty result; a reply that is not an
// object is a failure.
QCoro::Task<std::optional<QString>> ApiService::uploadFile(QByteArray bytes, QString filename)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/upload"), .file = Request::FilePart{bytes, filename}};
        const Reply reply = co_await _send(std::move(request));
        co_return optTextForm(requireMap(reply.body), QStringLiteral("url"));
    } catch (...) {
        _throwApi(QStringLiteral("uploadFile"), std::current_exception());
    }
}

// Only the address travels, not the picture. The content of the reply is ignored, yet _send still
// decodes it, so JSON that does not parse fails the call even after a 2xx status.
QCoro::Task<void> ApiService::updateProfileImage(QString url)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/auth/profile/image"),
                        .json = oneField(QStringLiteral("imageUrl"), url)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("updateProfileImage"), std::current_exception());
    }
}

// Uses the same "imageUrl" member as the profile image; the path alone tells the server which
// picture is meant.
QCoro::Task<void> ApiService::updateWorkspaceLogo(QString url)
{
    try {
        Request request{.method = "POST", .path = QStringLiteral("/auth/workspace/logo"),
                        .json = oneField(QStringLiteral("imageUrl"), url)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("updateWorkspaceLogo"), std::current_exception());
    }
}

} // namespace tavrix
