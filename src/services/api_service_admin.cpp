// Administration: "X-Admin-Key" instead of the identity headers.
#include "services/api_service.h"

#include "models/json_read.h"
#include "services/api_replies.h"

// Requests are written with designated initializers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrix {

using namespace api_replies;

// The key is passed with each call and not stored in the service. As no token is sent, a 401 for a
// wrong key becomes an ApiException without emitting signInRejected, and the user's own sign-in is
// unaffected.
QCoro::Task<AdminStats> ApiService::getAdminStats(QString adminKey)
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/admin/stats"), .auth = Request::Auth::admin, .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        co_return AdminStats::fromJson(requireMap(reply.body));
    } catch (...) {
        _throwApi(QStringLiteral("getAdminStats"), std::current_exception());
    }
}

// Keeps the server's order, and an empty array gives an empty list. One unreadable entry fails the
// whole call, so a caller never gets a partial list.
QCoro::Task<QList<AdminUserListItem>> ApiService::getAdminUsers(QString adminKey)
{
    try {
        Request request{.method = "GET", .path = QStringLiteral("/admin/users"), .auth = Request::Auth::admin, .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        QList<AdminUserListItem> users;
        for (const QCborValue &item : requireList(reply.body)) {
            // toMap() on another type would quietly give an empty map, so the type is checked
            // first: in a reply of one object followed by the number 5, the second entry raises
            // the cast error.
            if (!item.isMap())
                castError(kTypeMap, item);
            users.append(AdminUserListItem::fromJson(item.toMap()));
        }
        co_return users;
    } catch (...) {
        _throwApi(QStringLiteral("getAdminUsers"), std::current_exception());
    }
}

// The user number travels in the JSON body, so it needs no path encoding, and an empty one is not
// stopped here but goes to the server.
QCoro::Task<void> ApiService::approveUser(QString adminKey, QString userNumber)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/admin/users/approve"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey,
                        .json = oneField(QStringLiteral("userNumber"), userNumber)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("approveUser"), std::current_exception());
    }
}

// A POST with the user number in the body, not a DELETE on a user path; otherwise built like
// approveUser. Returning without an exception means the server answered with a 2xx status.
QCoro::Task<void> ApiService::deleteUser(QString adminKey, QString userNumber)
{
    try {
        Request request{.method = "POST",
                        .path = QStringLiteral("/admin/users/delete"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey,
                        .json = oneField(QStringLiteral("userNumber"), userNumber)};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteUser"), std::current_exception());
    }
}

// Checks only that the reply is an array. The entries are handed on as they came, so the caller
// must check their types, unlike with getAdminUsers.
QCoro::Task<QCborArray> ApiService::getAdminUserDevices(QString adminKey, QString userNumber)
{
    try {
        Request request{.method = "GET",
                        .path = QStringLiteral("/admin/users/") + pathSegment(userNumber) + QStringLiteral("/devices"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        co_return requireList(reply.body);
    } catch (...) {
        _throwApi(QStringLiteral("getAdminUserDevices"), std::current_exception());
    }
}

// Both values are encoded separately, so a slash inside either cannot shift the route: device
// "x/y" becomes the single segment x%2Fy. If either is empty, "." or "..", nothing is sent and the
// caller gets an ApiException.
QCoro::Task<void> ApiService::deleteAdminUserDevice(QString adminKey, QString userNumber, QString deviceId)
{
    try {
        Request request{.method = "DELETE",
                        .path = QStringLiteral("/admin/users/") + pathSegment(userNumber) + QStringLiteral("/devices/")
                                + pathSegment(deviceId),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteAdminUserDevice"), std::current_exception());
    }
}

// Follows the pattern of getAdminUsers: all entries convert or the call fails.
QCoro::Task<QList<ModerationItem>> ApiService::getModerationItems(QString adminKey)
{
    try {
        Request request{.method = "GET",
                        .path = QStringLiteral("/admin/moderation"),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        const Reply reply = co_await _send(std::move(request));
        QList<ModerationItem> items;
        for (const QCborValue &item : requireList(reply.body)) {
            // The error names the type found, and _throwApi logs it as an unreadable reply without
            // changing the reachability status.
            if (!item.isMap())
                castError(kTypeMap, item);
            items.append(ModerationItem::fromJson(item.toMap()));
        }
        co_return items;
    } catch (...) {
        _throwApi(QStringLiteral("getModerationItems"), std::current_exception());
    }
}

// The note id is text here, while deleteNote takes a number, so it passes through pathSegment
// before it joins the route. The reply's content is not used.
QCoro::Task<void> ApiService::deleteAdminNote(QString adminKey, QString noteId)
{
    try {
        Request request{.method = "DELETE",
                        .path = QStringLiteral("/admin/notes/") + pathSegment(noteId),
                        .auth = Request::Auth::admin,
                        .adminKey = adminKey};
        co_await _send(std::move(request));
    } catch (...) {
        _throwApi(QStringLiteral("deleteAdminNote"), std::current_exception());
    }
}

} // namespace tavrix
