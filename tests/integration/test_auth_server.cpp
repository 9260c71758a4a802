/*
 * Runs the sign-in controller, its REST client and its credential store against a development
 * server, and checks both ends: what the controller reports and what the store and the server hold
 * afterwards. Each test starts its own server, creates an account or registers one, and builds a
 * client whose constructor has already finished the start-up run. run() drives a task to its end;
 * a task kept in a variable has already begun and is awaited later, which is how requests are made
 * to overlap. Unusual replies come from faults armed on the server just before the call that is to
 * meet them, so the order of arming and calling matters.
 */
#include "auth/auth_controller.h"
#include "auth/auth_storage.h"
#include "dev_server.h"
#include "models/json_read.h"
#include "services/api_exception.h"
#include "services/api_service.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

#include "test_support.h"

using namespace tavrix;
using test::DevServer;

namespace {

using tavrix::test::run;

// Payload of uploads(), which fetches the stored file again and expects exactly these bytes.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// One installation of the client: the REST client, the real credential store of its own profile and the
// controller, as the application wires them. restart() makes all three anew over the same profile.
struct Client
{
    // restart() runs in the constructor body, after the member initialisers, so baseUrl and
    // profile are set when it reads them.
    explicit Client(const DevServer &server) : baseUrl(server.baseUrl()) { restart(); }
    // The stored credentials would outlive this object, so the profile's entries are removed here.
    // The body runs before the members are destroyed, so the store is still usable.
    ~Client()
    {
        if (storage)
            run(storage->clear());
    }

    // Stands for ending and starting the program: only what the store kept under this profile
    // survives. A reference to *auth taken before the call is dangling after it, so tests go back
    // through client.auth.
    void restart()
    {
        // The controller was given raw pointers to the other two objects, so it goes first. The
        // old ApiService goes when the assignment below replaces it, at which point nothing refers
        // to it.
        auth.reset();
        storage.reset();
        api = std::make_unique<ApiService>();
        // The address is in place before the controller exists, so no request of the start-up run
        // can go out without it.
        api->setBaseUrl(baseUrl);
        storage = std::make_unique<AuthStorage>(SessionFallbackStore::forProfile(profile));
        // With false here the bootstrap() below is the one start-up run; overlappingStartUp()
        // passes true and gets two.
        auth = std::make_unique<AuthController>(api.get(), storage.get(),
                                                std::make_shared<FixedDeviceInfo>(QStringLiteral("test-desk")), false);
        // Waits until a stored sign-in, if there is one, has been taken over, so tests can check
        // the controller right after construction.
        run(auth->bootstrap());
    }

    // The devices of the account as the server lists them, asked with the account's own token.
    QStringList serverDevices(DevServer &server, const DevServer::Account &account)
    {
        // The account's token is not the one the client signs in with. The list can therefore be
        // read before the client signs in and also after its sign-out has revoked its own token.
        QStringList ids;
        const auto reply = server.request("GET", QStringLiteral("/auth/devices"), {}, DevServer::auth(account));
        for (const QCborValue &d : reply.json.toArray())
            ids << d.toMap().value(QStringLiteral("deviceId")).toString();
        return ids;
    }

    // Kept because each restart() hands it to a new ApiService.
    QString baseUrl;
    // Twelve hex digits of a random UUID, as in "auth-3f2a91c07b4e", keep test runs from seeing
    // each other's credentials. The name is fixed for the life of the object, which is what lets
    // restart() find the earlier sign-in.
    QString profile = QStringLiteral("auth-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Members are destroyed in reverse order, so the controller goes before the store and the REST
    // client it points to. Keep auth last.
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AuthStorage> storage;
    std::unique_ptr<AuthController> auth;
};

// Arms one rule on the server's test route: the next request that matches method and path gets
// this status and body. The count of 1 means the request after that reaches the real handler
// again. Returns whether the server accepted the rule, so callers wrap it in QVERIFY.
bool fault(DevServer &server, const char *method, const QString &path, int status, const QByteArray &body)
{
    QCborMap rule;
    rule.insert(QStringLiteral("method"), QString::fromLatin1(method));
    rule.insert(QStringLiteral("path"), path);
    rule.insert(QStringLiteral("count"), 1);
    rule.insert(QStringLiteral("status"), status);
    // Sent as a JSON value rather than as quoted text, so the argument has to be valid JSON.
    rule.insert(QStringLiteral("body"), json::parse(body));
    // Integer division accepts the whole success range: 200, 201 and 204 all give 2.
    return server.request("POST", QStringLiteral("/_test/faults"), rule).status / 100 == 2;
}

} // namespace

// Each test has its own server and its own profile, so none depends on what another one left
// behind.
class TestAuthServer : public QObject
{
    Q_OBJECT

private slots:
    // Client writes to the real credential store, so the precondition is checked once here, before
    // a test builds one.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            TAVRIX_SKIP_MISSING("needs a D-Bus session with a Secret Service (run under scripts/test)");
    }

    // Follows one device through sign-in, restart, sign-out and the next sign-in, checking the
    // controller, the store and the server on the way. The device identifier exists before the
    // first sign-in, stays through sign-in and restart, and changes only after the sign-out.
    void signInRestoreSignOut()
    {
        DevServer server;
        QVERIFY(server.start());
        const auto alice = server.createUser(QStringLiteral("alice"));
        QVERIFY(!alice.token.isEmpty());

        Client client(server);
        AuthController &auth = *client.auth;
        QVERIFY(auth.isReady());
        QVERIFY(!auth.isAuthenticated());
        // Made by the start-up run, before any account is known. An absent identifier becomes an
        // empty string, which fails the prefix check instead of being dereferenced.
        const QString firstId = auth.deviceId().value_or(QString());
        QVERIFY(firstId.startsWith(QStringLiteral("TN-")));

        // Attached after the start-up run, so the count below holds the signals of login() alone.
        QSignalSpy spy(&auth, &AuthController::changed);
        QVERIFY(run(auth.login(QStringLiteral("alice"), QStringLiteral("secret123"))));
        QVERIFY(auth.isAuthenticated());
        QVERIFY(!auth.isLoading());
        QVERIFY(!auth.error());
        QCOMPARE(auth.username(), std::optional<QString>(QStringLiteral("alice")));
        QCOMPARE(auth.userNumber(), std::optional<QString>(alice.userNumber));
        QCOMPARE(auth.deviceId(), std::optional<QString>(firstId));
        QCOMPARE(spy.count(), 3);  // loading, signed in, done
        QVERIFY(client.serverDevices(server, alice).contains(firstId));
        // A copy, because restart() destroys the controller it comes from.
        const QString token = *auth.token();

        // A restart restores the sign-in from the credential store, and the token works.
        client.restart();
        QVERIFY(client.auth->isAuthenticated());
        QCOMPARE(client.auth->token(), std::optional<QString>(token));
        QCOMPARE(client.auth->deviceId(), std::optional<QString>(firstId));
        // The restored token has to reach the REST client too; otherwise the controller would
        // count as signed in while its requests went out without it.
        QCOMPARE(client.api->token(), token);
        Note seeded;
        seeded.title = QStringLiteral("only alice's");
        seeded.content = QStringLiteral("x");
        seeded.createdAt = DateTime::nowUtc();
        // The note is written with the account's own token and read back below with the restored
        // one. Finding exactly this note shows that the restored token belongs to the same
        // account.
        QCOMPARE(server.request("POST", QStringLiteral("/notes"), seeded.toJson(), DevServer::auth(alice)).status, 201);
        const QList<Note> restoredNotes = run(client.api->getNotes());
        QCOMPARE(restoredNotes.size(), 1);
        QCOMPARE(restoredNotes.constFirst().title, QStringLiteral("only alice's"));
        QCOMPARE(client.api->status(), ApiStatus::online);

        // Signing out removes this device on the server, revokes its token and clears the store.
        run(client.auth->logout());
        QVERIFY(!client.auth->isAuthenticated());
        QCOMPARE(client.api->token(), QString());
        QVERIFY(!client.serverDevices(server, alice).contains(firstId));
        // The same account, but carrying the token the client used. alice.token was accepted a
        // moment ago for the device list, so a 401 here shows that the sign-out revoked this
        // device's token and not the whole account.
        DevServer::Account stale = alice;
        stale.token = token;
        QCOMPARE(server.request("GET", QStringLiteral("/notes"), {}, DevServer::auth(stale)).status, 401);
        QCOMPARE(run(client.storage->readToken()), std::nullopt);
        QCOMPARE(run(client.storage->readDeviceId()), std::nullopt);

        // The next sign-in makes a new identifier.
        QVERIFY(run(client.auth->login(QStringLiteral("alice"), QStringLiteral("secret123"))));
        QVERIFY(client.auth->deviceId() != std::optional<QString>(firstId));
        // The new identifier must be written as well as kept in memory, or the next start would
        // come up with a different one.
        QCOMPARE(run(client.storage->readDeviceId()), client.auth->deviceId());
    }

    // The stored sign-in goes while the server is still answering the sign-out, so closing the program then
    // does not start it signed in again.
    void signOutClearsTheStoreBeforeTheServerAnswers()
    {
        DevServer server;
        QVERIFY(server.start());
        QVERIFY(!server.createUser(QStringLiteral("sven")).token.isEmpty());
        Client client(server);
        QVERIFY(run(client.auth->login(QStringLiteral("sven"), QStringLiteral("secret123"))));
        QVERIFY(run(client.storage->readToken()));
        // Holds one device removal back for 4000 ms, which opens a window in which the store can
        // be seen empty while the sign-out still waits. It has to be armed before requestLogout().
        QVERIFY(server.injectFault("DELETE", QStringLiteral("/auth/devices/*"), 0, 1, 4000));
        QElapsedTimer elapsed;
        // Started before the request is sent, so a reading below 4000 ms means that the delayed
        // answer cannot have arrived yet.
        elapsed.start();
        bool finished = false;
        connect(client.auth.get(), &AuthController::logoutFinished, this, [&] { finished = true; });
        // Returns without waiting for the server, unlike run(logout()), so the store can be
        // watched meanwhile.
        client.auth->requestLogout();
        // The macro repeats the expression, so each attempt reads the store afresh. Its limit of
        // 3000 ms ends before the 4000 ms delay does.
        QTRY_COMPARE_WITH_TIMEOUT(run(client.storage->readToken()), std::nullopt, 3000);
        QCOMPARE(run(client.storage->readDeviceId()), std::nullopt);
        QVERIFY(elapsed.elapsed() < 4000);
        QVERIFY(!finished);
        // The limit leaves room for the delay itself, after which the sign-out must still
        // complete.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(!client.auth->isAuthenticated());
    }

    // Each sign-in after a sign-out is a new device; sign-outs must free their place.
    void signOutsFreeTheirDevicePlace()
    {
        DevServer::Options options;
        // createUser() already takes one device place, as the "device limit" row of refusals()
        // shows, so a limit of 2 leaves one for the client. Round one takes and frees it. If the
        // sign-out kept it, round two would need a third place and be refused.
        options.deviceLimit = 2;
        DevServer server(options);
        QVERIFY(server.start());
        QVERIFY(!server.createUser(QStringLiteral("dora")).token.isEmpty());
        Client client(server);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(run(client.auth->login(QStringLiteral("dora"), QStringLiteral("secret123"))),
                     qPrintable(client.auth->error().value_or(QString())));
            run(client.auth->logout());
        }
    }

    // The limit of 5 in the first row leaves room, so the password is the reason for the refusal.
    // In the second row the password is right, but the device made by createUser() fills the
    // single place.
    void refusals_data()
    {
        QTest::addColumn<int>("deviceLimit");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("invalid credentials") << 5 << "wrong-password" << "unauthorized";
        QTest::newRow("device limit") << 1 << "secret123" << "device_limit";
    }
    // The limit is a start option of the server, so each row starts its own. Either refusal must
    // leave the controller signed out, idle and not waiting for approval.
    void refusals()
    {
        QFETCH(int, deviceLimit);
        QFETCH(QString, password);
        QFETCH(QString, error);
        DevServer::Options options;
        options.deviceLimit = deviceLimit;
        DevServer server(options);
        QVERIFY(server.start());
        QVERIFY(!server.createUser(QStringLiteral("erin")).token.isEmpty());
        Client client(server);
        QVERIFY(!run(client.auth->login(QStringLiteral("erin"), password)));
        QCOMPARE(client.auth->error(), std::optional<QString>(error));
        QVERIFY(!client.auth->isAuthenticated());
        QVERIFY(!client.auth->isPendingApproval());
        QVERIFY(!client.auth->isLoading());
    }

    // Registering yields a user number and a device identifier but no token. Signing in stays
    // refused until an administrator approves the number.
    void registrationAndApproval()
    {
        DevServer server;
        QVERIFY(server.start());
        Client client(server);
        AuthController &auth = *client.auth;
        QVERIFY(run(auth.registerUser(QStringLiteral("berk"), QStringLiteral("secret123"), true)));
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.userNumber().value_or(QString()).isEmpty());
        // The device identifier is stored at registration already, while the token stays absent,
        // so a restart at this point would find nothing to sign in with.
        QCOMPARE(run(client.storage->readDeviceId()), auth.deviceId());
        QCOMPARE(run(client.storage->readToken()), std::nullopt);

        QVERIFY(!run(auth.login(QStringLiteral("berk"), QStringLiteral("secret123"))));
        QVERIFY(auth.isPendingApproval());
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("pending_approval")));

        // The name is taken now: the server's code is shown unchanged.
        Client other(server);
        // "BERK" meets the earlier "berk": names are taken regardless of case. The second client
        // has a profile of its own, so the refusal comes from the account and not from the device.
        QVERIFY(!run(other.auth->registerUser(QStringLiteral("BERK"), QStringLiteral("secret123"), false)));
        QCOMPARE(other.auth->error(), std::optional<QString>(QStringLiteral("username_taken")));

        QCborMap approve;
        // The number was checked to be present after the registration, and the refused sign-in in
        // between must not have dropped it.
        approve.insert(QStringLiteral("userNumber"), *auth.userNumber());
        QCOMPARE(server.request("POST", QStringLiteral("/admin/users/approve"), approve, server.admin()).status, 200);
        // The approval page signs out, which clears the flag; then the sign-in goes through.
        run(auth.logout());
        QVERIFY(!auth.isPendingApproval());
        QVERIFY(run(auth.login(QStringLiteral("berk"), QStringLiteral("secret123"))));
        QVERIFY(auth.isAuthenticated());
    }

    // The account and the password are real, so each odd result comes from the fault armed just
    // before. A fault serves one request, so each login() uses up its own and the steps do not
    // affect each other.
    void unusualSignInReplies()
    {
        DevServer server;
        QVERIFY(server.start());
        QVERIFY(!server.createUser(QStringLiteral("fay")).token.isEmpty());
        Client client(server);
        AuthController &auth = *client.auth;

        // 401 with both keys: the message is shown.
        QVERIFY(fault(server, "POST", QStringLiteral("/auth/token"), 401,
                      R"({"error":"invalid_credentials","message":"Kullanıcı adı veya şifre hatalı"})"));
        QVERIFY(!run(auth.login(QStringLiteral("fay"), QStringLiteral("secret123"))));
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("Kullanıcı adı veya şifre hatalı")));

        // 403 for another reason goes through the message rules.
        QVERIFY(fault(server, "POST", QStringLiteral("/auth/token"), 403, R"({"error":"account_locked"})"));
        QVERIFY(!run(auth.login(QStringLiteral("fay"), QStringLiteral("secret123"))));
        // The status 403 alone does not mean that approval is pending; the reason in the body
        // decides.
        QVERIFY(!auth.isPendingApproval());
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("account_locked")));

        // A reply without "expiresAtUtc" fails while it is read.
        QVERIFY(fault(server, "POST", QStringLiteral("/auth/token"), 200, R"({"token":"t","userNumber":"1"})"));
        QVERIFY(!run(auth.login(QStringLiteral("fay"), QStringLiteral("secret123"))));
        // Only the prefix is compared, which leaves the wording of the reading error open.
        QVERIFY(auth.error().value_or(QString()).startsWith(QStringLiteral("Sunucu Hatası: ")));
        QVERIFY(!auth.isAuthenticated());

        // A reply without "token" signs in with an empty token: requests carry no "Authorization".
        QVERIFY(fault(server, "POST", QStringLiteral("/auth/token"), 200,
                      R"({"expiresAtUtc":"2031-01-01T00:00:00Z","userNumber":"77"})"));
        QVERIFY(run(auth.login(QStringLiteral("fay"), QStringLiteral("secret123"))));
        QVERIFY(auth.isAuthenticated());
        // The token is present but empty, which is not the same as absent: the controller counts
        // as signed in although requests will be refused.
        QCOMPARE(auth.token(), std::optional<QString>(QString()));
        // The name is taken from the reply, not from what was typed. This reply has none, so it
        // stays unset although "fay" was entered.
        QCOMPARE(auth.username(), std::nullopt);
        QCOMPARE(run(client.storage->readUsername()), std::nullopt);
        // Caught by hand because the status code is checked as well as the type of the exception.
        try {
            run(client.api->getNotes());
            QFAIL("the notes listing should be refused without a token");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(401));
        }
        // After a restart the stored empty token counts as signed out.
        client.restart();
        QVERIFY(!client.auth->isAuthenticated());

        // No server at all.
        server.stop();
        // A failed connection makes login() return false with a message rather than throw. The
        // call goes through client.auth because the reference above ended with the restart.
        QVERIFY(!run(client.auth->login(QStringLiteral("fay"), QStringLiteral("secret123"))));
        QCOMPARE(client.auth->error(),
                 std::optional<QString>(QStringLiteral("Sunucu bağlantısı kurulamadı. DNS veya ağ kısıtlaması olabilir.")));
    }

    // Changing an image takes two requests: the file goes to /upload, then the address it returns
    // is attached to the account on the profile route. The faults below hit one or the other, to
    // see how far a failed change gets.
    void uploads()
    {
        DevServer server;
        QVERIFY(server.start());
        QVERIFY(!server.createUser(QStringLiteral("gul")).token.isEmpty());
        Client client(server);
        AuthController &auth = *client.auth;
        QVERIFY(run(auth.login(QStringLiteral("gul"), QStringLiteral("secret123"))));

        QVERIFY(run(auth.updateProfileImage(kPng, QStringLiteral("me.png"))));
        const QString imageUrl = auth.profileImageUrl().value_or(QString());
        QVERIFY(imageUrl.startsWith(server.baseUrl() + QStringLiteral("/uploads/")));
        QCOMPARE(run(client.storage->readProfileImage()), std::optional<QString>(imageUrl));
        // request() is given a path, so the base is cut off the absolute address. With a base of
        // 21 characters, mid(21) leaves "/uploads/" and what follows.
        QCOMPARE(server.request("GET", imageUrl.mid(server.baseUrl().size())).body, kPng);
        QVERIFY(run(auth.updateWorkspaceLogo(kPng, QStringLiteral("logo.png"))));
        QCOMPARE(run(client.storage->readWorkspaceLogo()), auth.workspaceLogoUrl());
        // The same bytes sent twice still get two addresses, so the logo cannot replace the
        // profile image.
        QVERIFY(auth.workspaceLogoUrl() != auth.profileImageUrl());

        // The account keeps the addresses: a new sign-in returns them.
        run(auth.logout());
        QVERIFY(run(auth.login(QStringLiteral("gul"), QStringLiteral("secret123"))));
        QCOMPARE(auth.profileImageUrl(), std::optional<QString>(imageUrl));

        // 5 * 1024 * 1024 is 5242880 bytes; one more is the smallest size above the limit.
        QVERIFY(!run(auth.updateProfileImage(QByteArray(5 * 1024 * 1024 + 1, 'x'), QStringLiteral("big.png"))));
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("Dosya çok büyük. Maksimum 5MB yükleyebilirsiniz.")));

        QVERIFY(fault(server, "POST", QStringLiteral("/upload"), 502, R"({"error":"bad_gateway"})"));
        QVERIFY(!run(auth.updateProfileImage(kPng, QStringLiteral("me.png"))));
        // For this failure the message carries the status number, not the "bad_gateway" code of
        // the body.
        QCOMPARE(auth.error(),
                 std::optional<QString>(QStringLiteral("Sunucu hatası (502). Lütfen daha sonra tekrar deneyin.")));

        // A reply without "url": nothing is attached to the account. The fault on the profile route stays
        // armed only if that route was never called.
        QVERIFY(fault(server, "POST", QStringLiteral("/upload"), 200, R"({"ok":true})"));
        QVERIFY(fault(server, "POST", QStringLiteral("/auth/profile/image"), 500, R"({"error":"called"})"));
        QVERIFY(!run(auth.updateProfileImage(kPng, QStringLiteral("me.png"))));
        QCOMPARE(auth.error(),
                 std::optional<QString>(QStringLiteral("Dosya yüklenemedi. Lütfen internet bağlantınızı kontrol edin.")));
        // A failed change leaves the earlier address in place.
        QCOMPARE(auth.profileImageUrl(), std::optional<QString>(imageUrl));
        // The upload fault is used up, so this upload goes through and reaches the profile route,
        // where the waiting rule answers 500. Had the call before reached that route, the rule
        // would be gone and this one would succeed.
        QVERIFY(!run(auth.updateProfileImage(kPng, QStringLiteral("me.png"))));
        QCOMPARE(auth.error(),
                 std::optional<QString>(QStringLiteral("Sunucu hatası (500). Lütfen daha sonra tekrar deneyin.")));
        // Both rules are spent now, so the whole path works, and the success also clears the
        // earlier error.
        QVERIFY(run(auth.updateProfileImage(kPng, QStringLiteral("me.png"))));
        QVERIFY(!auth.error());
    }

    void accountDeletion()
    {
        DevServer server;
        QVERIFY(server.start());
        QVERIFY(!server.createUser(QStringLiteral("hale")).token.isEmpty());
        Client client(server);
        AuthController &auth = *client.auth;
        QVERIFY(run(auth.login(QStringLiteral("hale"), QStringLiteral("secret123"))));

        // Refused by the server: recorded, thrown again, still signed in.
        QVERIFY(fault(server, "DELETE", QStringLiteral("/auth/account"), 500, R"({"error":"nope"})"));
        QVERIFY_THROWS_EXCEPTION(ApiException, run(auth.deleteAccount()));
        // Nothing is given up until the server has agreed, in contrast to a sign-out, which
        // empties the store first.
        QVERIFY(auth.isAuthenticated());
        QCOMPARE(auth.error(),
                 std::optional<QString>(QStringLiteral("ApiException(deleteAccount): HTTP DELETE /auth/account failed (500) - {error: nope}")));

        // The fault served one request, so this one reaches the real route. An exception here
        // would fail the test.
        run(auth.deleteAccount());
        QVERIFY(!auth.isAuthenticated());
        QCOMPARE(client.api->token(), QString());
        QCOMPARE(run(client.storage->readToken()), std::nullopt);
        QCOMPARE(run(client.storage->readDeviceId()), std::nullopt);
        // The same name and password worked above, so this refusal shows that the account is gone
        // and not merely the device.
        QVERIFY(!run(auth.login(QStringLiteral("hale"), QStringLiteral("secret123"))));
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("unauthorized")));
    }

    // Once the server refuses the token in use (the device was signed out from another one), this device
    // is signed out once, however many requests were refused, and its stored sign-in is forgotten. A refusal
    // of an older token, and the refusal of a wrong password, sign nobody out.
    void refusedSignIn()
    {
        DevServer server;
        QVERIFY(server.start());
        // The account's own token plays the other device, the one that later signs the client out.
        const auto rolf = server.createUser(QStringLiteral("rolf"));
        Client client(server);
        AuthController &auth = *client.auth;
        QVERIFY(run(auth.login(QStringLiteral("rolf"), QStringLiteral("secret123"))));
        // Watches from here to the end: the count must still be 0 after the wrong password and the
        // late refusal, and 1 after the real one.
        QSignalSpy rejected(client.api.get(), &ApiService::signInRejected);

        // Tried while signed in. The server refuses the password, but the token in use is still
        // good, so the current sign-in must stay.
        QVERIFY(!run(auth.login(QStringLiteral("rolf"), QStringLiteral("wrong-password"))));
        QCOMPARE(auth.error(), std::optional<QString>(QStringLiteral("unauthorized")));
        QVERIFY(auth.isAuthenticated());

        // The token a request was sent with was replaced before its refusal arrived.
        QVERIFY(server.injectFault("GET", QStringLiteral("/notes"), 401, 1, 300));
        // The task starts at once, so the request carries the token of this moment; only its
        // result is awaited later. Changing the token first would make the refusal concern the
        // token in use.
        auto stale = client.api->getNotes();
        const QString token = client.api->token();
        client.api->setToken(QStringLiteral("newer"));
        QVERIFY_THROWS_EXCEPTION(ApiException, run(std::move(stale)));
        // The real token goes back in, since the requests below have to be refused for this one.
        client.api->setToken(token);
        QCOMPARE(rejected.count(), 0);
        QVERIFY(auth.isAuthenticated());
        QVERIFY(!auth.sessionExpired());

        // Removing the device from outside revokes the client's token without the client being
        // told.
        const QString path = QStringLiteral("/auth/devices/") + auth.deviceId().value_or(QString());
        QCOMPARE(server.request("DELETE", path, {}, DevServer::auth(rolf)).status, 204);
        // Created only now, so both spies count what the refusal causes and nothing from the steps
        // before.
        QSignalSpy changed(&auth, &AuthController::changed);
        QSignalSpy finished(&auth, &AuthController::logoutFinished);
        // Both requests start before either is awaited, so both carry the revoked token. Two
        // refusals come back, yet one signal and one change are expected.
        auto notes = client.api->getNotes();
        auto devices = client.api->getDevices();
        QVERIFY_THROWS_EXCEPTION(ApiException, run(std::move(notes)));
        QVERIFY_THROWS_EXCEPTION(ApiException, run(std::move(devices)));
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.first().first().toInt(), 401);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!auth.isAuthenticated());
        // Set by this refusal but not by the late one above, so it tells a lost sign-in from a
        // harmless refusal.
        QVERIFY(auth.sessionExpired());
        QCOMPARE(auth.token(), std::nullopt);
        QCOMPARE(client.api->token(), QString());
        // The controller and the REST client are signed out by the time the requests have failed,
        // but the store is cleared asynchronously. Reading it before this signal could still find
        // the old entries.
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!auth.deviceId());
        QCOMPARE(run(client.storage->readToken()), std::nullopt);
        QCOMPARE(run(client.storage->readDeviceId()), std::nullopt);
        client.restart();
        QVERIFY(!client.auth->isAuthenticated());
    }

    // The two start-up runs overlap on the real store: one identifier in memory, in the client and stored.
    void overlappingStartUp()
    {
        DevServer server;
        QVERIFY(server.start());
        Client client(server);
        // The client's own start-up run has already stored an identifier. Without this clear both
        // runs would just read that one, and two runs each making their own could not show.
        run(client.storage->clear());
        ApiService api;
        // The REST client is declared before the controller and so outlives it. The store is the
        // one of the client above, and true adds a start-up run to the bootstrap() below.
        AuthController auth(&api, client.storage.get(), std::make_shared<FixedDeviceInfo>(QStringLiteral("d")), true);
        run(auth.bootstrap());
        QVERIFY(auth.isReady());
        const auto stored = run(client.storage->readDeviceId());
        QVERIFY(stored);
        QCOMPARE(auth.deviceId(), stored);
        QCOMPARE(api.deviceId(), stored);
    }
};

// Gives the tests an event loop, which the network and D-Bus replies need, without a display.
QTEST_GUILESS_MAIN(TestAuthServer)
#include "test_auth_server.moc"
