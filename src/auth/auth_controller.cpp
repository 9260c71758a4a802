/*
 * Keeps the sign-in state of one device in step between the server API, a credential store and the
 * notes kept locally, using QCoro coroutines that interleave on one object. bootstrap() loads the
 * stored values, and login, registerUser, logout and deleteAccount wait for it, so that a late
 * restore cannot overwrite what they set. A login then settles whose the kept notes are, stores
 * the reply, and after that hands the token to m_api. The request methods start run wrappers,
 * which await the operation and report through a finished signal. Failures end up as text in
 * m_error, and changed() tells property readers to look again.
 */
#include "auth/auth_controller.h"

#include "auth/auth_storage.h"
#include "models/auth_records.h"
#include "models/json_read.h"
#include "platform/run_config.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/attempt.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcAuth, "tavrix.auth")

namespace tavrix {

namespace {

QString anyFailureText(std::exception_ptr failure) { return failureText(failure, QStringLiteral("unknown error")); }

// The reply body of a transport failure, when it is a JSON object.
std::optional<QCborMap> bodyObject(const HttpFailure &http)
{
    if (http.body() && http.body()->isMap())
        return http.body()->toMap();
    return std::nullopt;
}

// Joins the parts with line breaks, so an empty part makes a blank line: {"a", "", "b"} gives
// "a\n\nb". The parts are decoded as UTF-8 because the messages hold non-ASCII letters.
QString lines(std::initializer_list<const char *> parts)
{
    QStringList out;
    for (const char *p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\n'));
}

} // namespace

// api and storage are kept as plain pointers and used without a null check, so both must be given
// and must outlive this object. A null device falls back to SystemDeviceInfo.
AuthController::AuthController(ApiService *api, AuthStorage *storage, std::shared_ptr<DeviceInfo> device,
                               bool autoStart, QObject *parent)
    : QObject(parent), m_api(api), m_storage(storage),
      m_device(device ? std::move(device) : std::make_shared<SystemDeviceInfo>())
{
    // canRemember and baseUrl are read through to these two objects and not copied here, so their
    // own change signals have to be passed on as changed() for bound properties to refresh.
    connect(m_storage, &AuthStorage::canRememberChanged, this, &AuthController::changed);
    connect(m_api, &ApiService::baseUrlChanged, this, &AuthController::changed);
    connect(m_api, &ApiService::signInRejected, this, &AuthController::onSignInRejected);
    if (autoStart)
        bootstrap();  // runs on its own until it ends
}

// Numbers {7, "ann"} and {7, "bob"} are the same account, since both have a number and the names
// are then not looked at. With {"", "ann"} and {7, "ann"} one number is missing, so the names
// decide, and case counts.
bool AccountOwner::isSameAccount(const AccountOwner &other) const
{
    if (!userNumber.isEmpty() && !other.userNumber.isEmpty())
        return userNumber == other.userNumber;
    return username == other.username;
}

QString AuthController::baseUrl() const { return m_api->baseUrl(); }
bool AuthController::canRemember() const { return m_storage->canRemember(); }
QString AuthController::getDeviceName() const { return DeviceInfo::displayName(*m_device); }

// The result has 21 characters: 3 for "TN-", 16 random ones and 2 dashes. Each random character is
// one of 32, which is 5 bits, so an identifier carries 80 random bits. The alphabet leaves out I,
// O, 0 and 1, which are easily mistaken for one another.
QString AuthController::_generateDeviceId()
{
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // sizeof counts the terminating zero, hence the minus 1. The bound of 32 in the loop below
    // relies on this: a shorter alphabet would let the index run past the letters.
    static_assert(sizeof alphabet - 1 == 32);
    QRandomGenerator *random = QRandomGenerator::system();
    auto group = [random](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QLatin1Char(alphabet[random->bounded(32)]);
        return s;
    };
    return QStringLiteral("TN-") + group(6) + QLatin1Char('-') + group(6) + QLatin1Char('-') + group(4);
}

// Returns the trimmed text, not a form rebuilt by QUrl. An empty text, one without a scheme or
// host, and another scheme such as ftp all give none; upper-case schemes are accepted.
std::optional<QString> AuthController::usableBaseUrl(const QString &stored)
{
    const QString url = stored.trimmed();
    if (url.isEmpty())
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// The flag is checked again after each wake-up, because another restore may have begun before this
// coroutine continues. When no restore runs, it returns without waiting for a signal that would
// not come.
QCoro::Task<void> AuthController::waitForBootstrap()
{
    while (m_bootstrapRunning)
        co_await qCoro(this, &AuthController::bootstrapIdle);
}

QCoro::Task<void> AuthController::bootstrap()
{
    if (m_bootstrapRunning) {
        // A restore is on its way and reads the same stored values: its result is this call's too.
        co_await waitForBootstrap();
        co_return;
    }
    m_bootstrapRunning = true;
    co_await _bootstrapOnce();
    // The flag goes down before the signal: a waiter woken by bootstrapIdle tests it again, and
    // would go back to waiting if it were still set. _bootstrapOnce catches its own failures, so
    // these two lines are reached after a failed restore too.
    m_bootstrapRunning = false;
    emit bootstrapIdle();
}

// Turns a throwing read into none plus a kept failure, so that the caller can go on to collect the
// other reads. failure is a reference into the caller's coroutine frame, so the returned task must
// be awaited while that frame lives, as _bootstrapOnce does.
QCoro::Task<std::optional<QString>> AuthController::settle(QCoro::Task<std::optional<QString>> read,
                                                             std::exception_ptr &failure)
{
    Attempt<std::optional<QString>> done = co_await attempt(std::move(read));
    if (done)
        co_return std::move(*done.value);
    if (!failure)
        failure = done.failure;
    co_return std::nullopt;
}

QCoro::Task<void> AuthController::_bootstrapOnce()
{
    m_error.reset();
    std::exception_ptr failure;
    try {
        // The reads go out together (each is a round trip to the credential service) and are collected
        // in order; the first failure is raised once all have ended.
        auto baseRead = m_storage->readBaseUrl();
        auto tokenRead = m_storage->readToken();
        auto deviceRead = m_storage->readDeviceId();
        auto numberRead = m_storage->readUserNumber();
        auto nameRead = m_storage->readUsername();
        auto imageRead = m_storage->readProfileImage();
        auto logoRead = m_storage->readWorkspaceLogo();
        std::exception_ptr readFailure;
        const std::optional<QString> storedBase = co_await settle(std::move(baseRead), readFailure);
        m_token = co_await settle(std::move(tokenRead), readFailure);
        m_deviceId = co_await settle(std::move(deviceRead), readFailure);
        m_userNumber = co_await settle(std::move(numberRead), readFailure);
        m_username = co_await settle(std::move(nameRead), readFailure);
        m_profileImageUrl = co_await settle(std::move(imageRead), readFailure);
        m_workspaceLogoUrl = co_await settle(std::move(logoRead), readFailure);
        // This must come before the identifier is generated. A failed identifier read leaves
        // m_deviceId empty just as a store without one does, and going on would write a new
        // identifier over the one still stored.
        if (readFailure)
            std::rethrow_exception(readFailure);

        if (storedBase && !storedBase->trimmed().isEmpty()) {
            // An address given for this run wins over the stored one, which stays in the store
            // untouched. Without a usable stored address m_api simply keeps the address it has.
            if (!RunConfig::serverOverride().isEmpty()) {
                qCInfo(lcAuth) << "[AuthController] Stored base address not used: a server was given for this run";
            } else if (const auto url = usableBaseUrl(*storedBase)) {
                m_api->setBaseUrl(*url);
            } else {
                qCWarning(lcAuth) << "[AuthController] Ignoring stored auth_api_base_url: not an absolute http or https address";
            }
        }

        // A new identifier is stored at once; a stored one is not written again.
        if (!m_deviceId) {
            m_deviceId = _generateDeviceId();
            co_await m_storage->saveDeviceId(*m_deviceId);
        }

        // An empty stored token counts as no sign-in, the same as a missing one.
        m_isAuthenticated = m_token && !m_token->isEmpty();
        if (m_isAuthenticated)
            m_api->setToken(*m_token);

        m_deviceName = getDeviceName();
        m_api->setDevice(*m_deviceId, *m_deviceName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_error = anyFailureText(failure);
        qCWarning(lcAuth).noquote() << "[AuthController] Restoring the sign-in failed:" << *m_error;
    }
    // Ready means that the restore has ended, not that it succeeded. It is set after a failure as
    // well, with the reason in m_error, so that screens waiting for isReady do not wait forever.
    m_isReady = true;
    emit changed();
}

// Gives the identifier in memory, else the stored one, else a new one. A new one is not written
// here: login stores it with the token, and _register stores it once the server has accepted.
// Until then it stays in m_deviceId, so a second try sends the same identifier.
QCoro::Task<QString> AuthController::_obtainDeviceId()
{
    if (!m_deviceId) {
        std::optional<QString> stored = co_await m_storage->readDeviceId();
        m_deviceId = stored ? *stored : _generateDeviceId();
    }
    QString id = *m_deviceId;  // QCoro moves from a non-const lvalue given to co_return
    co_return id;
}

// Returns true when signed in. False means either a failure, with its text in m_error, or that the
// user chose to keep another account's unsent changes, in which case m_error stays empty.
QCoro::Task<bool> AuthController::login(QString username, QString password)
{
    co_await waitForBootstrap();
    // A refused sign-in still being removed from the store must not remove this one's values.
    while (m_storeClearsRunning > 0)
        co_await qCoro(this, &AuthController::storeClearsIdle);
    m_error.reset();
    m_isLoading = true;
    emit changed();

    std::exception_ptr failure;
    try {
        const QString deviceId = co_await _obtainDeviceId();
        m_deviceName = getDeviceName();
        // The request is built outside the co_await expression: g++ 12 releases a braced temporary passed
        // to a coroutine there twice.
        auto call = m_api->login(LoginRequest{username, password, deviceId, *m_deviceName});
        const TokenResponse reply = co_await std::move(call);

        const AccountOwner incoming{reply.userNumber, reply.username.value_or(QString())};
        // The server has granted the sign-in by now, but nothing of it is kept until the notes of
        // a previous account are dealt with. This exit leaves the coroutine before the common
        // ending below, so it has to lower m_isLoading itself.
        if (!co_await _takeOverLocalData(incoming, reply.token, deviceId)) {
            m_isLoading = false;
            emit changed();
            co_return false;
        }

        // Saving comes before the members are set: if the store throws here, m_token and the
        // account values still hold what they held before the attempt.
        co_await m_storage->save(deviceId, reply.token, reply.userNumber, reply.username);
        m_token = reply.token;
        m_userNumber = reply.userNumber;
        m_username = reply.username;
        m_profileImageUrl = reply.profileImageUrl;
        m_workspaceLogoUrl = reply.workspaceLogoUrl;
        if (reply.profileImageUrl)
            co_await m_storage->saveProfileImage(*reply.profileImageUrl);
        if (reply.workspaceLogoUrl)
            co_await m_storage->saveWorkspaceLogo(*reply.workspaceLogoUrl);

        m_isAuthenticated = true;
        m_sessionExpired = false;
        m_api->setToken(reply.token);
        m_api->setDevice(deviceId, *m_deviceName);
        // Ownership is recorded last, when the sign-in has taken effect. Done earlier, a failed
        // save would leave the notes marked as belonging to an account that never got signed in.
        _recordOwner(incoming);
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        m_isPendingApproval = false;
        bool pending = false;
        // The failure is thrown again just to learn its type. Status 403 with {"error":
        // "pending_approval"} sets the flag and the fixed code; 403 with another error goes to
        // _parseErrorMessage. The check cannot be left to that method, which prefers a "message"
        // in the body and would then return free text in place of the code.
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            const HttpFailure *http = e.httpFailure();
            if (http && e.statusCode() == 403) {
                const auto body = bodyObject(*http);
                pending = body && body->value(QStringLiteral("error")) == QCborValue(QStringLiteral("pending_approval"));
            }
        } catch (...) {
        }
        if (pending) {
            m_isPendingApproval = true;
            m_error = QStringLiteral("pending_approval");
        } else {
            m_error = _parseErrorMessage(failure);
        }
        emit changed();
    }

    m_isLoading = false;
    emit changed();
    co_return !failure;
}

// Decides by owner and unsent count. The same account, or notes that await an owner, pass
// untouched. Another account with 0 unsent changes is discarded without a question; with 3 unsent
// changes the user is asked first. Notes without an owner that do not await one are treated like
// another account's.
QCoro::Task<bool> AuthController::_takeOverLocalData(AccountOwner incoming, QString token, QString deviceId)
{
    if (!m_localData)
        co_return true;
    std::optional<AccountOwner> owner;
    int unsent = 0;
    bool checked = false;
    bool unclaimed = false;
    try {
        owner = m_localData->owner();
        unclaimed = !owner && m_localData->awaitsOwner();
        unsent = m_localData->unsentChanges();
        // Set last, so that a throw from any of the three lookups leaves it false and the notes
        // are kept.
        checked = true;
    } catch (const std::exception &e) {
        // Nothing is discarded that could not be looked at.
        qCWarning(lcAuth).noquote() << "[AuthController] The kept notes could not be checked:" << e.what();
    }
    if (!checked || unclaimed || (owner && owner->isSameAccount(incoming)))
        co_return true;

    if (unsent > 0) {
        // The count doubles as the sign that a question is open: answerAccountSwitch ignores
        // answers while it is 0. It therefore has to be set before changed() shows the question.
        m_accountSwitchChanges = unsent;
        auto answer = qCoro(this, &AuthController::accountSwitchAnswered);  // listens before anyone is asked
        emit changed();
        const bool discard = co_await std::move(answer);
        if (!discard) {
            co_await _signOutUnused(token, deviceId);
            co_return false;
        }
    }
    // attempt() holds the failure as a value because co_await is not allowed inside a catch
    // handler, and the server sign-out has to be awaited before the failure is thrown on to login.
    const Attempt<void> discarded = co_await attempt(m_localData->discard());
    if (!discarded) {
        co_await _signOutUnused(token, deviceId);
        std::rethrow_exception(discarded.failure);
    }
    co_return true;
}

void AuthController::answerAccountSwitch(bool discard)
{
    if (m_accountSwitchChanges <= 0)
        return;  // nothing asked, or answered already
    // Cleared before the signal, since the waiting login may continue inside the emit. A second
    // answer, such as a double click, then finds 0 and is ignored.
    m_accountSwitchChanges = 0;
    emit accountSwitchAnswered(discard);
    emit changed();
}

QCoro::Task<void> AuthController::_signOutUnused(QString token, QString deviceId)
{
    if (token.isEmpty())
        co_return;
    // The request carries the new token (the server must know whose device it is) and is built when the
    // call starts; nothing else runs before the token is put back.
    const QString current = m_api->token();
    m_api->setToken(token);
    QCoro::Task<void> signOut = m_api->logout(deviceId);
    m_api->setToken(current);
    try {
        co_await std::move(signOut);
    } catch (const std::exception &e) {
        qCInfo(lcAuth).noquote() << "[AuthController] Server sign-out of the unused sign-in failed (ignored):" << e.what();
    }
}

// Leaves m_sessionExpired alone, because onSignInRejected sets it just before calling this.
void AuthController::_signOutInMemory()
{
    m_token.reset();
    m_isAuthenticated = false;
    m_isPendingApproval = false;
    m_userNumber.reset();
    m_username.reset();
    m_profileImageUrl.reset();
    m_workspaceLogoUrl.reset();
}

void AuthController::_recordOwner(const AccountOwner &owner)
{
    if (!m_localData)
        return;
    try {
        m_localData->setOwner(owner);
    } catch (const std::exception &e) {
        qCWarning(lcAuth).noquote() << "[AuthController] Could not record whose the kept notes are:" << e.what();
    }
}

void AuthController::onSignInRejected(int statusCode)
{
    // Several requests under way may be refused one after another. The first refusal lowers
    // m_isAuthenticated, so the later ones stop here and do not start another clearing of the
    // store.
    if (!m_isAuthenticated)
        return;
    qCWarning(lcAuth).noquote() << "[AuthController] The server refused this device's sign-in (status" << statusCode
                                << "); signed out here, the notes and unsent changes stay.";
    // The owner has to be recorded before _signOutInMemory empties both values. The next login
    // compares against it to tell whether the kept notes belong to the same account.
    if (m_userNumber || m_username)
        _recordOwner(AccountOwner{m_userNumber.value_or(QString()), m_username.value_or(QString())});
    m_sessionExpired = true;
    _signOutInMemory();
    m_api->setToken(QString());
    _forgetRejectedSignIn();  // runs on its own
    emit changed();
}

QCoro::Task<void> AuthController::_forgetRejectedSignIn()
{
    // QCoro tasks begin running when called, so both counters are already raised when
    // onSignInRejected gets control back. A login started right after that sees the clearing and
    // waits for it.
    ++m_signOutsRunning;
    ++m_storeClearsRunning;
    try {
        co_await m_storage->clear();
    } catch (const std::exception &e) {
        qCWarning(lcAuth).noquote() << "[AuthController] Clearing the refused sign-in failed:" << e.what();
    }
    // As after a sign-out: the next sign-in is a new device.
    m_deviceId.reset();
    // Both counters go down before the signals, so that a login woken by storeClearsIdle, or a
    // slot asking isSigningOut(), sees the new state. This part is also reached when clearing
    // failed; otherwise login would wait without end.
    --m_storeClearsRunning;
    --m_signOutsRunning;
    emit storeClearsIdle();
    emit logoutFinished();
}

// Registering does not sign in: the token and m_isAuthenticated stay as they are, and on success
// just the user number is taken from the reply.
QCoro::Task<bool> AuthController::registerUser(QString username, QString password, bool trackingAccepted)
{
    co_await waitForBootstrap();
    m_error.reset();
    emit changed();

    const Attempt<void> done = co_await attempt(_register(username, password, trackingAccepted));
    co_return _succeeded(done.failure, _parseErrorMessage);
}

QCoro::Task<void> AuthController::_register(QString username, QString password, bool trackingAccepted)
{
    const QString deviceId = co_await _obtainDeviceId();
    auto call = m_api->registerUser(RegisterRequest{username, password, deviceId, trackingAccepted});
    const RegisterResponse reply = co_await std::move(call);
    m_userNumber = reply.userNumber;
    // The identifier is stored after the server has accepted the registration, so a refused one
    // writes nothing.
    co_await m_storage->saveDeviceId(deviceId);
    emit changed();
}

// The message function is passed in because the operations word their failures differently:
// uploads use _parseUploadErrorMessage, deletion the plain failure text.
bool AuthController::_succeeded(const std::exception_ptr &failure, QString (*message)(std::exception_ptr))
{
    if (!failure)
        return true;
    m_error = message(failure);
    emit changed();
    return false;
}

QCoro::Task<void> AuthController::logout()
{
    co_await waitForBootstrap();
    // Copied, because other coroutines can change m_deviceId while this one waits. Without an
    // identifier the server is not asked, and just the local sign-out takes place.
    const std::optional<QString> deviceId = m_deviceId;
    _signOutInMemory();

    // The sign-out request still carries the token: without it the server cannot tell whose device this
    // is, refuses, and the device and its token stay registered (and count against the device limit).
    // The request is built when the call starts; every request built after it has no token.
    std::optional<QCoro::Task<void>> signOut;
    if (deviceId)
        signOut.emplace(m_api->logout(*deviceId));
    m_api->setToken(QString());
    // The stored sign-in is removed alongside the server's sign-out, not after it: a program closed while
    // the server is slow to answer must not start signed in again.
    QCoro::Task<void> cleared = m_storage->clear();
    emit changed();

    // A failed server sign-out is logged and dropped, so the clearing started above is still
    // awaited. A failure of that clearing does leave this method, and runLogout turns it into
    // m_error.
    if (signOut) {
        try {
            co_await std::move(*signOut);
        } catch (const std::exception &e) {
            qCInfo(lcAuth).noquote() << "[AuthController] Server sign-out failed (ignored):" << e.what();
        }
    }
    co_await std::move(cleared);
    m_deviceId.reset();
}

QCoro::Task<void> AuthController::deleteAccount()
{
    co_await waitForBootstrap();
    const Attempt<void> done = co_await attempt(_deleteAccount());
    if (!_succeeded(done.failure, anyFailureText))
        std::rethrow_exception(done.failure);
}

// The server is asked first. When it refuses, the throw skips the rest, and the stored and
// in-memory sign-in stay as they were.
QCoro::Task<void> AuthController::_deleteAccount()
{
    co_await m_api->deleteAccount();
    co_await m_storage->clear();
    m_token.reset();
    m_userNumber.reset();
    m_username.reset();
    m_isAuthenticated = false;
    // The store no longer holds the identifier; the next sign-in makes a new one.
    m_deviceId.reset();
    m_api->setToken(QString());
    emit changed();
}

QCoro::Task<bool> AuthController::updateProfileImage(QByteArray bytes, QString filename)
{
    return _upload(Upload::ProfileImage, std::move(bytes), std::move(filename));
}

QCoro::Task<bool> AuthController::updateWorkspaceLogo(QByteArray bytes, QString filename)
{
    return _upload(Upload::WorkspaceLogo, std::move(bytes), std::move(filename));
}

QCoro::Task<bool> AuthController::_upload(Upload which, QByteArray bytes, QString filename)
{
    m_error.reset();
    const Attempt<bool> done = co_await attempt(_uploadAndSave(which, std::move(bytes), std::move(filename)));
    // Two kinds of false meet here. A completed attempt that returned false has already set
    // m_error itself; a thrown failure gets its text from _succeeded, which then returns false.
    co_return done ? *done.value : _succeeded(done.failure, _parseUploadErrorMessage);
}

// Works in four steps: upload the file, tell the server to use the returned address, show it,
// store it. If the second step throws, the image shown so far stays in place.
QCoro::Task<bool> AuthController::_uploadAndSave(Upload which, QByteArray bytes, QString filename)
{
    const std::optional<QString> url = co_await m_api->uploadFile(std::move(bytes), filename);
    if (!url) {
        m_error = QStringLiteral("Dosya yüklenemedi. Lütfen internet bağlantınızı kontrol edin.");
        emit changed();
        co_return false;
    }
    if (which == Upload::ProfileImage) {
        co_await m_api->updateProfileImage(*url);
        m_profileImageUrl = *url;
        co_await m_storage->saveProfileImage(*url);
    } else {
        co_await m_api->updateWorkspaceLogo(*url);
        m_workspaceLogoUrl = *url;
        co_await m_storage->saveWorkspaceLogo(*url);
    }
    emit changed();
    co_return true;
}

// Returns the address exactly as received when it passes. A file or data address, or a relative
// path such as "/img/a.png", gives an empty text.
QString AuthController::webImageOrNothing(const std::optional<QString> &address)
{
    if (!address)
        return {};
    const QUrl url(*address, QUrl::StrictMode);
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    return web ? *address : QString();
}

// The first match wins: connection kind, then "message" in the body, then "error", then the
// exception's own text. {"error": "device_limit_reached"} gives "device_limit", but with
// "message": "Full" beside it the result is "Full". Some results are short codes and others
// finished Turkish sentences, so a caller comparing codes must expect both.
QString AuthController::_parseErrorMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        if (const HttpFailure *http = e.httpFailure()) {
            switch (http->kind()) {
            case ApiFailureKind::connectionError:
                return QStringLiteral("Sunucu bağlantısı kurulamadı. DNS veya ağ kısıtlaması olabilir.");
            case ApiFailureKind::connectionTimeout:
            case ApiFailureKind::sendTimeout:
                return QStringLiteral("Sunucu yanıt vermiyor (Zaman aşımı).");
            default:
                break;
            }
            if (const auto body = bodyObject(*http)) {
                if (body->contains(QStringLiteral("message")))
                    return json::textForm(body->value(QStringLiteral("message")));
                if (body->contains(QStringLiteral("error"))) {
                    const QString code = json::textForm(body->value(QStringLiteral("error")));
                    if (code == QLatin1String("device_limit_reached"))
                        return QStringLiteral("device_limit");
                    if (code == QLatin1String("invalid_credentials"))
                        return QStringLiteral("unauthorized");
                    if (code == QLatin1String("pending_approval"))
                        return QStringLiteral("pending_approval");
                    return code;
                }
            }
        }
        return QStringLiteral("Sunucu Hatası: ") + e.message();
    } catch (...) {
    }
    // Reached for failures that are not an ApiException. They carry no status or body, so their
    // text is searched, with case counting.
    const QString text = anyFailureText(failure);
    if (text.contains(QLatin1String("Connection refused")))
        return QStringLiteral("connection refused");
    if (text.contains(QLatin1String("Connection closed")))
        return QStringLiteral("connection closed");
    return QStringLiteral("error: ") + text;
}

QString AuthController::_parseUploadErrorMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        if (const HttpFailure *http = e.httpFailure()) {
            switch (http->kind()) {
            case ApiFailureKind::connectionError:
                return lines({"İnternet bağlantısı kurulamadı.", "", "Lütfen kontrol edin:",
                              "• Wi-Fi veya mobil veri açık mı?", "• İnternet bağlantınız çalışıyor mu?",
                              "• Güvenlik duvarı engelliyor olabilir mi?"});
            case ApiFailureKind::connectionTimeout:
            case ApiFailureKind::sendTimeout:
            case ApiFailureKind::receiveTimeout:
                return lines({"Dosya yükleme zaman aşımına uğradı.", "", "Lütfen kontrol edin:",
                              "• İnternet bağlantınız yavaş olabilir", "• Dosya boyutu çok büyük olabilir (max 5MB)",
                              "• Tekrar deneyin"});
            default:
                break;
            }
            // The status is tested before the body, the reverse of _parseErrorMessage: 413 gives
            // the fixed size text even if the server sent a message, while 422 with a message
            // shows that message. Without a status the comparisons are all false and the body is
            // tried.
            const std::optional<int> status = http->statusCode();
            if (status == 401 || status == 403)
                return QStringLiteral("Yetkilendirme hatası. Lütfen tekrar giriş yapın.");
            if (status == 413)
                return QStringLiteral("Dosya çok büyük. Maksimum 5MB yükleyebilirsiniz.");
            if (status && *status >= 500)
                return QStringLiteral("Sunucu hatası (%1). Lütfen daha sonra tekrar deneyin.").arg(*status);
            if (const auto body = bodyObject(*http); body && body->contains(QStringLiteral("message")))
                return json::textForm(body->value(QStringLiteral("message")));
        }
        return QStringLiteral("Dosya yüklenemedi: ") + e.message();
    } catch (...) {
    }
    const QString text = anyFailureText(failure);
    if (text.contains(QLatin1String("SocketException")) || text.contains(QLatin1String("Failed host lookup")))
        return lines({"DNS hatası: Sunucu adı çözümlenemedi.", "", "Lütfen kontrol edin:",
                      "• İnternet bağlantınız aktif mi?", "• DNS ayarlarınız doğru mu?",
                      "• VPN kullanıyorsanız kapatıp deneyin"});
    if (text.contains(QLatin1String("Connection refused")))
        return QStringLiteral("Sunucu bağlantıyı reddetti. Lütfen daha sonra tekrar deneyin.");
    if (text.contains(QLatin1String("Connection closed")))
        return QStringLiteral("Bağlantı kesildi. Lütfen internet bağlantınızı kontrol edin.");
    return QStringLiteral("Dosya yüklenemedi.\n\nHata: ") + text
           + QStringLiteral("\n\nLütfen internet bağlantınızı kontrol edip tekrar deneyin.");
}

// Screen entry points.

QCoro::Task<void> AuthController::runLogin(QString username, QString password)
{
    const bool ok = co_await login(std::move(username), std::move(password));
    emit loginFinished(ok);
}

QCoro::Task<void> AuthController::runRegister(QString username, QString password, bool trackingAccepted)
{
    const bool ok = co_await registerUser(std::move(username), std::move(password), trackingAccepted);
    emit registerFinished(ok);
}

QCoro::Task<void> AuthController::runLogout()
{
    // A counter and not a flag, because _forgetRejectedSignIn may be clearing the store at the
    // same time; isSigningOut() stays true until both have ended.
    ++m_signOutsRunning;
    try {
        co_await logout();
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        qCWarning(lcAuth).noquote() << "[AuthController] Clearing the stored sign-in failed:" << *m_error;
        emit changed();
    }
    --m_signOutsRunning;
    emit logoutFinished();
}

QCoro::Task<void> AuthController::runDeleteAccount()
{
    bool ok = true;
    try {
        co_await deleteAccount();
    } catch (...) {
        ok = false;  // error holds the message
    }
    emit deleteAccountFinished(ok);
}

QCoro::Task<void> AuthController::runUpload(Upload which, QUrl file)
{
    // A file URL is turned into a path; a plain path without a scheme is not a local-file URL to
    // QUrl and is used as its text.
    QFile f(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Dosya yüklenemedi: ") + f.errorString();
        emit changed();
        emit uploadFinished(false);
        co_return;
    }
    QByteArray bytes = f.readAll();
    // Just the last part of the path goes to the server: "/home/u/pic.png" is sent as "pic.png".
    const QString name = QFileInfo(f.fileName()).fileName();
    f.close();
    const bool ok = co_await _upload(which, std::move(bytes), name);
    emit uploadFinished(ok);
}

// The returned task is dropped, and the coroutine goes on by itself. runLogin takes its arguments
// by value for this reason: the references received here may be gone by the time it continues
// after a wait.
void AuthController::requestLogin(const QString &username, const QString &password) { runLogin(username, password); }
void AuthController::requestRegister(const QString &username, const QString &password, bool trackingAccepted)
{
    runRegister(username, password, trackingAccepted);
}
void AuthController::requestLogout() { runLogout(); }
void AuthController::requestDeleteAccount() { runDeleteAccount(); }
void AuthController::requestProfileImageUpload(const QUrl &file) { runUpload(Upload::ProfileImage, file); }
void AuthController::requestWorkspaceLogoUpload(const QUrl &file) { runUpload(Upload::WorkspaceLogo, file); }

} // namespace tavrix
