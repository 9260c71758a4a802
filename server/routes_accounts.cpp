/*
 * Handles registration, sign-in, devices and account settings over HTTP. Registration and sign-in
 * validate the request, hand the slow password hash to a worker through hashThen, and finish in
 * createAccount or signIn back on the server's thread. State can change while the hash runs, so
 * those second halves look at the store again. Removing or replacing a device's token also closes
 * the live hub connections that use it.
 */
#include "http_common.h"

#include "models/note_category.h"

#include "passwords.h"

#include <QTimer>

namespace devserver {

using tavrix::NoteCategory;

// Returns a response that is answered later. After the delay, hash runs on a worker; its result is
// queued back to this object's thread, where done builds the answer. So hash should work on
// captured values alone, while done may use the store and the hub. done runs inside answerOf
// because it can call fail() after the request handler has long returned.
template<typename Hash, typename Done>
HttpResponse NotesHttpServer::hashThen(qint64 delayMs, Hash hash, Done done)
{
    HttpResponse response;
    response.later = [this, delayMs, hash = std::move(hash), done = std::move(done)](auto send) {
        auto start = [this, hash, done, send] {
            m_hashers.start([this, hash, done, send] {
                const auto result = hash();
                QMetaObject::invokeMethod(this, [done, send, result] { send(answerOf([&] { return done(result); })); },
                                          Qt::QueuedConnection);
            });
        };
        // Waiting on a timer keeps a delayed sign-in from occupying a worker.
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, start);
        else
            start();
    };
    return response;
}

HttpResponse NotesHttpServer::registerUser(const HttpRequest &r)
{
    const QCborMap body = jsonObject(r);
    const QString username = text(body, "username").trimmed();
    const QString password = text(body, "password");
    const QString deviceId = optionalText(body, "deviceId").value_or(QString());
    const QCborValue tracking = body.value(QStringLiteral("trackingAccepted"));
    // Missing and null both count as not accepted; any other non-boolean is refused.
    if (!tracking.isUndefined() && !tracking.isNull() && !tracking.isBool())
        fail(400, QStringLiteral("invalid_field:trackingAccepted"));
    // The name is measured after trimming, while the password is taken exactly as sent, spaces
    // included.
    if (username.size() < 3 || username.size() > 64)
        fail(400, QStringLiteral("invalid_username"));
    if (password.size() < 6 || password.size() > 1024)
        fail(400, QStringLiteral("weak_password"));
    // An early answer that saves a hash for nothing. It does not reserve the name, so createUser
    // can still find it taken.
    if (m_store.userByName(username))
        fail(409, QStringLiteral("username_taken"));

    const int iterations = m_options.pbkdf2Iterations;
    const bool tracked = tracking.toBool();
    return hashThen(
        0,
        [password, iterations] {
            const QByteArray salt = passwords::salt();
            return std::pair(salt, passwords::hash(password, salt, iterations));
        },
        [this, username, deviceId, tracked](const std::pair<QByteArray, QByteArray> &hashed) {
            return createAccount(username, deviceId, tracked, hashed.first, hashed.second);
        });
}

HttpResponse NotesHttpServer::createAccount(const QString &username, const QString &deviceId, bool tracked,
                                            const QByteArray &salt, const QByteArray &hash)
{
    m_store.begin();
    // The iteration count is stored with the user, and token verifies with that stored count, so
    // old hashes keep working when the option changes.
    const std::optional<UserRow> user = m_store.createUser(username, salt, hash, m_options.pbkdf2Iterations,
                                                           m_options.autoApprove, tracked, deviceId, nowIso());
    if (!user) {
        // Ends the transaction before fail() leaves the method; the lines after it rely on user
        // being set.
        m_store.rollback();
        fail(409, QStringLiteral("username_taken"));
    }
    // A new account starts with the general built-in categories.
    const QList<NoteCategory> &defaults = NoteCategory::defaults();
    // Takes at most eight defaults, or fewer if the list is shorter, in the same transaction as
    // the user.
    for (int i = 0; i < 8 && i < defaults.size(); ++i) {
        const NoteCategory &c = defaults.at(i);
        m_store.insertCategory(user->id, CategoryRow{c.id, c.name, c.icon, NoteCategory::colorToHex(c.color)});
    }
    m_store.commit();

    QCborMap reply;
    reply.insert(QStringLiteral("userNumber"), user->userNumber);
    reply.insert(QStringLiteral("message"), user->approved ? QStringLiteral("Account created.")
                                                            : QStringLiteral("Account created; waiting for approval."));
    return jsonResponse(201, reply);
}

HttpResponse NotesHttpServer::token(const HttpRequest &r)
{
    const QCborMap body = jsonObject(r);
    const QString username = text(body, "username").trimmed();
    const QString password = text(body, "password");
    const QString deviceId = text(body, "deviceId").trimmed();
    QString deviceName = optionalText(body, "deviceName").value_or(QString()).trimmed();
    // An overlong id is refused rather than cut, since cutting could make two devices look like
    // one. The name is just for display, so it is shortened to 200 instead.
    if (deviceId.isEmpty() || deviceId.size() > 200)
        fail(400, QStringLiteral("invalid_field:deviceId"));
    if (deviceName.isEmpty())
        deviceName = deviceId;
    deviceName = deviceName.left(200);

    // The hash runs off the server's thread; an unknown name costs the same work, so timing does not tell
    // which names exist. Repeated failures wait first.
    const std::optional<UserRow> user = m_store.userByName(username);
    const int iterations = m_options.pbkdf2Iterations;
    const qint64 wait = m_signInThrottle.delayMs(username, r.peer, nowMs());
    return hashThen(
        wait,
        [user, password, iterations] {
            if (!user) {
                // The result is thrown away; the work itself is the point.
                passwords::hash(password, passwords::salt(), iterations);
                return false;
            }
            return passwords::verify(password, user->salt, user->hash, user->iterations);
        },
        [this, r, username, deviceId, deviceName](bool matches) {
            return signIn(r, username, deviceId, deviceName, matches);
        });
}

HttpResponse NotesHttpServer::signIn(const HttpRequest &r, const QString &username, const QString &deviceId,
                                     const QString &deviceName, bool passwordMatches)
{
    // Read again: the account may have changed while its password was checked.
    const std::optional<UserRow> user = m_store.userByName(username);
    if (!user || !passwordMatches) {
        m_signInThrottle.failed(username, r.peer, nowMs());
        fail(401, QStringLiteral("invalid_credentials"));
    }
    m_signInThrottle.succeeded(username);
    // Checked after the password, so a stranger cannot learn that an account is waiting for
    // approval.
    if (!user->approved)
        fail(403, QStringLiteral("pending_approval"));
    // A known device may sign in again even at the limit: with a limit of 3 and three devices, a
    // fourth is refused but the three are not. Zero or less turns the limit off.
    if (m_options.deviceLimit > 0 && !m_store.device(user->id, deviceId)
        && m_store.deviceCount(user->id) >= m_options.deviceLimit)
        fail(403, QStringLiteral("device_limit_reached"));

    const QByteArray token = randomToken(32);
    const qint64 expires = nowMs() + m_options.tokenLifetimeSecs * 1000;
    // The store gets the token's hash; the token itself goes out in the reply. A non-empty return
    // is the hash that this sign-in replaced, and connections opened with it are closed.
    const QByteArray old = m_store.signInDevice(user->id, deviceId, deviceName, tokenHash(token), expires, nowIso());
    if (!old.isEmpty())
        m_hub->dropToken(old);

    QCborMap reply;
    reply.insert(QStringLiteral("token"), QString::fromLatin1(token));
    // expires is in milliseconds, and the factor of 1000 turns it into the microseconds this call
    // takes.
    reply.insert(QStringLiteral("expiresAtUtc"),
                 DateTime::fromMicrosecondsSinceEpoch(expires * 1000, true).toIso8601());
    reply.insert(QStringLiteral("userNumber"), user->userNumber);
    reply.insert(QStringLiteral("username"), user->username);
    if (!user->profileImageUrl.isEmpty())
        reply.insert(QStringLiteral("profileImageUrl"), user->profileImageUrl);
    if (!user->workspaceLogoUrl.isEmpty())
        reply.insert(QStringLiteral("workspaceLogoUrl"), user->workspaceLogoUrl);
    return jsonResponse(200, reply);
}

HttpResponse NotesHttpServer::listDevices(const HttpRequest &r)
{
    QCborArray out;
    for (const DeviceRow &d : m_store.devices(r.session->userId)) {
        QCborMap m = deviceJson(d);
        m.insert(QStringLiteral("isCurrent"), d.deviceId == r.session->deviceId);
        out.append(m);
    }
    return jsonResponse(200, out);
}

HttpResponse NotesHttpServer::deleteDevice(const HttpRequest &r, const QString &deviceId)
{
    // No value means there is no such device for this user. A client may remove its own device
    // too, which closes its own live connection.
    const std::optional<QByteArray> hash = m_store.deleteDevice(r.session->userId, deviceId);
    if (!hash)
        fail(404, QStringLiteral("not_found"));
    m_hub->dropToken(*hash);
    return noContent();
}

HttpResponse NotesHttpServer::deleteAccount(const HttpRequest &r)
{
    // The account leaves the store first; dropUser then closes the connections of all its devices.
    m_store.deleteUser(r.session->userId);
    m_hub->dropUser(r.session->userId);
    return noContent();
}

HttpResponse NotesHttpServer::setAccountImage(const HttpRequest &r, bool logo)
{
    const QCborMap body = jsonObject(r);
    const QString url = text(body, "imageUrl").trimmed();
    // A web address or nothing: no javascript:, data: or file: address reaches another client.
    const QUrl parsed(url, QUrl::StrictMode);
    // The host test also refuses an http or https address that names no host.
    const bool web = parsed.isValid() && !parsed.host().isEmpty()
                     && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"));
    // An empty address passes and is stored as such, which clears the image; signIn then leaves
    // the field out of its reply.
    if (url.size() > 2048 || (!url.isEmpty() && !web))
        fail(400, QStringLiteral("invalid_field:imageUrl"));
    if (logo)
        m_store.setWorkspaceLogo(r.session->userId, url);
    else
        m_store.setProfileImage(r.session->userId, url);
    QCborMap reply;
    reply.insert(logo ? QStringLiteral("workspaceLogoUrl") : QStringLiteral("profileImageUrl"), url);
    return jsonResponse(200, reply);
}

} // namespace devserver
