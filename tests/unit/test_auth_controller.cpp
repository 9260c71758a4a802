/*
 * Checks the sign-in controller from outside: the texts it makes of failures, its device
 * identifier and name, what start-up restores from the secure store, and what signing in and out
 * does to the store, the API client and the notes on the device. The message tests hand static
 * parsers exceptions built by hand. The start-up and sign-in tests set up a Rig, fill its
 * in-memory store, run bootstrap() and then compare controller, store and ApiService, which must
 * agree. Values have to be in the store before bootstrap() reads them. Where a request needs an
 * answer, a small local TCP server gives it and records what it was sent.
 */
#include "auth/auth_controller.h"
#include "auth/auth_storage.h"
#include "models/json_read.h"
#include "platform/secure_store_memory.h"
#include "services/api_exception.h"
#include "services/api_service.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "test_support.h"

using namespace tavrix;

namespace {

using tavrix::test::run;

// Builds the exception a failed POST would raise: an ApiException around an HttpFailure. The
// status is left out for failures that got no answer, such as a time-out.
std::exception_ptr transport(ApiFailureKind kind, std::optional<int> status, const QByteArray &body = {})
{
    std::optional<QCborValue> decoded;
    // A body that starts with '{' is parsed as JSON, so the parser under test can look up keys in
    // it; any other text is passed on as one string, as in the "Bad gateway" row. An empty body
    // leaves the optional unset.
    if (!body.isEmpty())
        decoded = body.startsWith('{') ? json::parse(body) : QCborValue(QString::fromUtf8(body));
    const HttpFailure http(kind, "POST", QStringLiteral("/auth/token"), status, decoded, QStringLiteral("detail"));
    return std::make_exception_ptr(ApiException(QStringLiteral("login"), http));
}

// An ApiException without an HttpFailure or a status: the parsers have just its message to work
// from.
std::exception_ptr decoding(const QString &message)
{
    return std::make_exception_ptr(
        ApiException(QStringLiteral("login"), message, std::nullopt, nullptr, std::nullopt));
}

// Not an ApiException at all, so the parsers have to judge this failure by its text.
std::exception_ptr plain(const char *text) { return std::make_exception_ptr(std::runtime_error(text)); }

// Holds the objects a controller needs, in an order that matters. The store pointer is declared
// before the session, because its nullptr initialiser would otherwise wipe what the session's
// initialiser assigned. The controller comes last and is therefore destroyed first, while the
// ApiService and AuthStorage it points to still exist.
struct Rig
{
    Rig()
    {
        // A recognisable start value: storedBaseAddress() expects exactly this address when the
        // stored one is refused.
        api.setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    }
    // Makes the controller late, so that a test can fill the store or choose the host name first.
    // An empty optional stands for a host name that cannot be read. A second call would destroy
    // the earlier controller and leave references to it dangling.
    AuthController &controller(std::optional<QString> host = QStringLiteral("desk"))
    {
        auth = std::make_unique<AuthController>(&api, &storage, std::make_shared<FixedDeviceInfo>(host), false);
        return *auth;
    }

    std::shared_ptr<MemorySecureStore> memory = std::make_shared<MemorySecureStore>();
    // MemorySecureStore is owned by the session wrapper; keep a raw pointer for the test's checks.
    MemorySecureStore *store = nullptr;
    std::shared_ptr<SessionFallbackStore> session = [this] {
        auto owned = std::make_unique<MemorySecureStore>();
        // The pointer has to be taken before the move, since the unique_ptr is null afterwards. It
        // stays valid as long as the session keeps its store.
        store = owned.get();
        return std::make_shared<SessionFallbackStore>(std::move(owned));
    }();
    ApiService api;
    AuthStorage storage{session};
    std::unique_ptr<AuthController> auth;
};

// The notes a sign-in would take over, as a test sets them up.
struct FakeLocalData : LocalAccountData
{
    std::optional<AccountOwner> stored;
    int unsent = 0;
    int discards = 0;
    bool failDiscard = false;
    bool imported = false;  // brought in from another program, nobody signed in since
    std::optional<AccountOwner> owner() override { return stored; }
    // Imported notes wait for an owner until setOwner() records one; from then on they are treated
    // like any other account's notes.
    bool awaitsOwner() override { return imported && !stored; }
    void setOwner(const AccountOwner &o) override { stored = o; }
    int unsentChanges() override { return unsent; }
    QCoro::Task<> discard() override
    {
        // Counted before the possible throw, so an attempt that fails still shows up as one
        // discard. In that case the unsent count below is left as it was.
        ++discards;
        if (failDiscard)
            throw std::runtime_error("disk full");
        unsent = 0;
        // Makes the function a coroutine, so the exception above is stored in the task and reaches
        // the caller when it awaits the task, not at the call itself.
        co_return;
    }
};

// Answers the sign-in of account 7 ("ann") and a sign-out with 204, recording each request's first line.
class SignInServer : public QTcpServer
{
public:
    SignInServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop until none is
            // left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is also the context object, so the connection ends together with it.
                connect(socket, &QTcpSocket::readyRead, socket, [socket, this] {
                    const QByteArray head = socket->readAll();
                    // Headers and body of a request can arrive in separate reads. A read that does
                    // not begin with a method is taken as the remainder of a request already
                    // answered, which keeps the count at one entry per request.
                    if (!head.startsWith("POST ") && !head.startsWith("DELETE "))
                        return;  // the rest of a body
                    // Keeps the text up to the first carriage return, for example "DELETE
                    // /auth/devices/<id> HTTP/1.1".
                    requests << head.left(head.indexOf('\r'));
                    // A POST gets the token and account 7, a DELETE gets an empty body. The
                    // emptiness of the body then selects the status line below: 200 with JSON, or
                    // 204.
                    const QByteArray body = head.startsWith("POST ")
                        ? QByteArray("{\"token\":\"tok-new\",\"expiresAtUtc\":\"2030-01-01T00:00:00Z\",\"userNumber\":\"7\","
                                     "\"username\":\"ann\"}")
                        : QByteArray();
                    socket->write((body.isEmpty() ? QByteArray("HTTP/1.1 204 No Content\r\n")
                                                  : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"))
                                  + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes after the pending bytes are written, in keeping with the "Connection:
                    // close" header. A later request therefore has to open a connection of its
                    // own.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one and url() reports it. Tests can run
        // side by side without clashing.
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QByteArrayList requests;
};

// The character class leaves out I, O, 0 and 1. What remains is 8 + 5 + 11 letters and 8 digits,
// 32 characters, the number deviceIdentifiers() expects to see.
const QRegularExpression kDeviceIdPattern(QStringLiteral("^TN-[A-HJ-NP-Z2-9]{6}-[A-HJ-NP-Z2-9]{6}-[A-HJ-NP-Z2-9]{4}$"));

} // namespace

// Qt Test runs the private slots in order of declaration. A slot named like a test with "_data"
// added supplies its rows, and the test runs once per row. Rigs are local to a test, so nothing
// carries over from one run to the next.
class TestAuthController : public QObject
{
    Q_OBJECT

private slots:
    // Rows go from transport failures through server answers to exceptions of other types. Some
    // results are sentences for the user, others are short codes such as "device_limit"; changing
    // either breaks whoever compares with them.
    void signInMessages_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("message");
        // The body holds a message on purpose: for a connection error the kind decides and the
        // body is not consulted.
        QTest::newRow("connection error")
            << transport(ApiFailureKind::connectionError, std::nullopt, R"({"message":"ignored"})")
            << "Sunucu bağlantısı kurulamadı. DNS veya ağ kısıtlaması olabilir.";
        QTest::newRow("connect time-out") << transport(ApiFailureKind::connectionTimeout, std::nullopt)
                                          << "Sunucu yanıt vermiyor (Zaman aşımı).";
        QTest::newRow("send time-out") << transport(ApiFailureKind::sendTimeout, std::nullopt)
                                       << "Sunucu yanıt vermiyor (Zaman aşımı).";
        // Connect and send time-outs have a sentence of their own, a receive time-out does not. It
        // ends in the general text, which names the request and the kind.
        QTest::newRow("receive time-out falls through")
            << transport(ApiFailureKind::receiveTimeout, std::nullopt)
            << "Sunucu Hatası: HTTP POST /auth/token failed [receiveTimeout]";
        // Both keys are present, and the readable message is preferred to the code.
        QTest::newRow("message wins over error")
            << transport(ApiFailureKind::badResponse, 401, R"({"error":"invalid_credentials","message":"Hatalı şifre"})")
            << "Hatalı şifre";
        // A message that is not text is converted, so the number 42 becomes "42" instead of being
        // dropped.
        QTest::newRow("message of another type") << transport(ApiFailureKind::badResponse, 400, R"({"message":42})")
                                                 << "42";
        // Known codes are translated: "device_limit_reached" becomes "device_limit" and
        // "invalid_credentials" becomes "unauthorized". Codes without a translation pass through,
        // as "username_taken" does below.
        QTest::newRow("device limit") << transport(ApiFailureKind::badResponse, 403, R"({"error":"device_limit_reached"})")
                                      << "device_limit";
        QTest::newRow("invalid credentials")
            << transport(ApiFailureKind::badResponse, 401, R"({"error":"invalid_credentials"})") << "unauthorized";
        QTest::newRow("pending approval") << transport(ApiFailureKind::badResponse, 403, R"({"error":"pending_approval"})")
                                          << "pending_approval";
        QTest::newRow("other code unchanged")
            << transport(ApiFailureKind::badResponse, 409, R"({"error":"username_taken"})") << "username_taken";
        // A text body has no keys to read, so it is appended to the general text after the status.
        QTest::newRow("text body") << transport(ApiFailureKind::badResponse, 502, "Bad gateway")
                                   << "Sunucu Hatası: HTTP POST /auth/token failed (502) - Bad gateway";
        QTest::newRow("decoding error") << decoding(QStringLiteral("expiresAtUtc missing"))
                                        << "Sunucu Hatası: expiresAtUtc missing";
        // From here on the exceptions are plain runtime errors, recognised by a phrase inside
        // their text. "Connection refused" is found behind the "socket: " prefix, and a text
        // without a known phrase is passed on after "error: ".
        QTest::newRow("refused text") << plain("socket: Connection refused") << "connection refused";
        QTest::newRow("closed text") << plain("Connection closed before full header") << "connection closed";
        QTest::newRow("anything else") << plain("boom") << "error: boom";
    }
    void signInMessages()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        QCOMPARE(AuthController::_parseErrorMessage(failure), message);
    }

    // Uploads have a parser of their own, with longer advice and a different order of rules: the
    // status 401, 403 or 413 decides before any message in the body is looked at.
    void uploadMessages_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection error")
            << transport(ApiFailureKind::connectionError, std::nullopt)
            << "İnternet bağlantısı kurulamadı.\n\nLütfen kontrol edin:\n• Wi-Fi veya mobil veri açık mı?\n"
               "• İnternet bağlantınız çalışıyor mu?\n• Güvenlik duvarı engelliyor olabilir mi?";
        // Shared by three kinds. Unlike at sign-in, a receive time-out counts as a time-out here
        // too.
        const QString timeout = "Dosya yükleme zaman aşımına uğradı.\n\nLütfen kontrol edin:\n"
                                "• İnternet bağlantınız yavaş olabilir\n• Dosya boyutu çok büyük olabilir (max 5MB)\n"
                                "• Tekrar deneyin";
        QTest::newRow("connect time-out") << transport(ApiFailureKind::connectionTimeout, std::nullopt) << timeout;
        QTest::newRow("send time-out") << transport(ApiFailureKind::sendTimeout, std::nullopt) << timeout;
        QTest::newRow("receive time-out") << transport(ApiFailureKind::receiveTimeout, std::nullopt) << timeout;
        // The body's "no" must not appear: for this status the fixed text is used. The 413 row
        // tests the same with "too big".
        QTest::newRow("401") << transport(ApiFailureKind::badResponse, 401, R"({"message":"no"})")
                             << "Yetkilendirme hatası. Lütfen tekrar giriş yapın.";
        QTest::newRow("403") << transport(ApiFailureKind::badResponse, 403)
                             << "Yetkilendirme hatası. Lütfen tekrar giriş yapın.";
        QTest::newRow("413") << transport(ApiFailureKind::badResponse, 413, R"({"message":"too big"})")
                             << "Dosya çok büyük. Maksimum 5MB yükleyebilirsiniz.";
        // The status is put into the sentence, so the user can report it.
        QTest::newRow("502") << transport(ApiFailureKind::badResponse, 502)
                             << "Sunucu hatası (502). Lütfen daha sonra tekrar deneyin.";
        QTest::newRow("message") << transport(ApiFailureKind::badResponse, 400, R"({"message":"Sadece resim"})")
                                 << "Sadece resim";
        // The sign-in parser reads this key, the upload parser does not. The code is therefore
        // shown only as part of the general text, with the body printed in braces.
        QTest::newRow("error key is not read") << transport(ApiFailureKind::badResponse, 400, R"({"error":"bad_type"})")
                                               << "Dosya yüklenemedi: HTTP POST /auth/token failed (400) - {error: bad_type}";
        QTest::newRow("decoding error") << decoding(QStringLiteral("type error")) << "Dosya yüklenemedi: type error";
        // Two different phrases, "SocketException" and "Failed host lookup", lead to this one
        // text.
        const QString dns = "DNS hatası: Sunucu adı çözümlenemedi.\n\nLütfen kontrol edin:\n"
                            "• İnternet bağlantınız aktif mi?\n• DNS ayarlarınız doğru mu?\n"
                            "• VPN kullanıyorsanız kapatıp deneyin";
        QTest::newRow("socket exception") << plain("SocketException: x") << dns;
        QTest::newRow("host lookup") << plain("Failed host lookup: 'a'") << dns;
        QTest::newRow("refused") << plain("Connection refused")
                                 << "Sunucu bağlantıyı reddetti. Lütfen daha sonra tekrar deneyin.";
        QTest::newRow("closed") << plain("Connection closed")
                                << "Bağlantı kesildi. Lütfen internet bağlantınızı kontrol edin.";
        // An unknown failure keeps its own wording in the middle of the general advice.
        QTest::newRow("other") << plain("disk full")
                               << "Dosya yüklenemedi.\n\nHata: disk full\n\n"
                                  "Lütfen internet bağlantınızı kontrol edip tekrar deneyin.";
    }
    void uploadMessages()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        QCOMPARE(AuthController::_parseUploadErrorMessage(failure), message);
    }

    // Draws 2000 identifiers of 16 random places each, 32000 characters in all. With 32 possible
    // characters, each is expected about 1000 times, so one that is missing points to the
    // generator and not to chance.
    void deviceIdentifiers()
    {
        QSet<QChar> seen;
        QSet<QString> ids;
        for (int i = 0; i < 2000; ++i) {
            const QString id = AuthController::_generateDeviceId();
            QVERIFY2(kDeviceIdPattern.match(id).hasMatch(), qPrintable(id));
            ids.insert(id);
            // Skips the fixed "TN-" prefix; otherwise T and N would count as seen even if the
            // generator did not draw them.
            for (QChar c : id.mid(3))
                if (c != u'-')
                    seen.insert(c);
        }
        // The set drops duplicates, so a size equal to the number of rounds means that no
        // identifier came up twice.
        QCOMPARE(ids.size(), 2000);
        QCOMPARE(seen.size(), 32);  // every character of the alphabet turns up
    }

    void deviceName_data()
    {
        QTest::addColumn<QVariant>("host");  // null: cannot be read
        QTest::addColumn<QString>("name");
        QTest::newRow("host name") << QVariant(QStringLiteral("atölye-pc")) << "atölye-pc";
        // Depends on a QVariant that holds an empty string not counting as null. That keeps this
        // row, a host with an empty name, apart from the next one, where the name could not be
        // read.
        QTest::newRow("empty") << QVariant(QString()) << "Linux PC";
        QTest::newRow("unreadable") << QVariant() << "Unknown Device";
    }
    void deviceName()
    {
        QFETCH(QVariant, host);
        QFETCH(QString, name);
        Rig rig;
        auto &auth = rig.controller(host.isNull() ? std::nullopt : std::optional<QString>(host.toString()));
        QCOMPARE(auth.getDeviceName(), name);
        QVERIFY(!SystemDeviceInfo().hostName().value_or(QString()).isEmpty());
    }

    // An address is used if it has an http or https scheme and a host, after trimming. Anything
    // else is passed over and the address set before stays in force.
    void storedBaseAddress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");  // empty: ignored
        QTest::newRow("https") << "https://notes.example.org/api" << "https://notes.example.org/api";
        QTest::newRow("http, trimmed") << "  http://10.0.0.2:5000 \n" << "http://10.0.0.2:5000";
        // The scheme is compared without regard to case, but the address is kept as it was
        // written.
        QTest::newRow("upper-case scheme") << "HTTP://host" << "HTTP://host";
        QTest::newRow("no scheme") << "notes.example.org" << "";
        QTest::newRow("ftp") << "ftp://notes.example.org" << "";
        QTest::newRow("no host") << "https://" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("blank") << "   " << "";
        // White space is trimmed at the ends only; inside the host it makes the address invalid.
        QTest::newRow("spaces inside") << "http://a b" << "";
    }
    void storedBaseAddress()
    {
        QFETCH(QString, stored);
        QFETCH(QString, used);
        Rig rig;
        rig.store->values.insert(QStringLiteral("auth_api_base_url"), stored);
        auto &auth = rig.controller();
        run(auth.bootstrap());
        // An empty expectation means the stored address was ignored, so the Rig's own address must
        // still be there.
        QCOMPARE(rig.api.baseUrl(), used.isEmpty() ? QStringLiteral("http://127.0.0.1:9") : used);
        // A refused address is no reason to report an error or to hold up the start.
        QVERIFY(!auth.error());
        QVERIFY(auth.isReady());
        // The entry is left in the store even when it is not used.
        QVERIFY(rig.store->values.contains(QStringLiteral("auth_api_base_url")));
    }

    void firstStart()
    {
        Rig rig;
        auto &auth = rig.controller();
        // Created before bootstrap(), so that the count further down covers the whole start.
        QSignalSpy spy(&auth, &AuthController::changed);
        QVERIFY(!auth.isReady());
        run(auth.bootstrap());
        QVERIFY(auth.isReady());
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.error());
        QVERIFY(kDeviceIdPattern.match(auth.deviceId().value_or(QString())).hasMatch());
        // The new identifier has to be the same in the controller, the store and the API client.
        // If they differed, requests would name another device than the one restored at the next
        // start.
        QCOMPARE(rig.store->values.value(QStringLiteral("auth_device_id")), *auth.deviceId());
        QCOMPARE(rig.api.deviceId(), auth.deviceId());
        QCOMPARE(rig.api.deviceName(), std::optional<QString>(QStringLiteral("desk")));
        QCOMPARE(rig.api.token(), QString());
        // Start-up sends one notification for the whole restore, not one per value.
        QCOMPARE(spy.count(), 1);
        // The store is read one key at a time, in this order.
        QCOMPARE(rig.store->log,
                 QStringList({"read:auth_api_base_url", "read:auth_token", "read:auth_device_id",
                              "read:auth_user_number", "read:auth_username", "read:auth_profile_image",
                              "read:auth_workspace_logo", "write:auth_device_id"}));
    }

    // An empty token is the edge case: the key exists in the store, yet the user must not count as
    // signed in.
    void restoredSignIn_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("token") << "tok-123" << true;
        QTest::newRow("empty token counts as signed out") << "" << false;
    }
    void restoredSignIn()
    {
        QFETCH(QString, token);
        QFETCH(bool, signedIn);
        Rig rig;
        // The identifier is already present, so bootstrap() has no reason to make and write one.
        // The image address is relative on purpose, for the check of the property below.
        rig.store->values = {{"auth_token", token}, {"auth_device_id", "TN-AAAAAA-BBBBBB-CCCC"},
                             {"auth_user_number", "1001"}, {"auth_username", "deniz"},
                             {"auth_profile_image", "/u/p.png"}};
        auto &auth = rig.controller();
        run(auth.bootstrap());
        QCOMPARE(auth.isAuthenticated(), signedIn);
        QCOMPARE(rig.api.token(), signedIn ? token : QString());
        QCOMPARE(auth.deviceId(), std::optional<QString>(QStringLiteral("TN-AAAAAA-BBBBBB-CCCC")));
        QVERIFY(rig.store->log.filter(QStringLiteral("write:")).isEmpty());  // a restore writes nothing
        // The name and image are restored in both rows, so their presence says nothing about being
        // signed in.
        QCOMPARE(auth.username(), std::optional<QString>(QStringLiteral("deniz")));
        QCOMPARE(auth.profileImageUrl(), std::optional<QString>(QStringLiteral("/u/p.png")));
        QCOMPARE(auth.workspaceLogoUrl(), std::nullopt);
        // The getter returns the stored "/u/p.png", while the property read by the screens filters
        // it to an empty string.
        QCOMPARE(auth.property("profileImageUrl").toString(), QString());  // screens show web images only
        QCOMPARE(rig.api.deviceId(), auth.deviceId());
    }

    void onlyWebImagesAreShown_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::newRow("https") << "https://example.org/a.png" << true;
        QTest::newRow("http with port") << "http://127.0.0.1:8080/uploads/x.png" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The scheme is right but the host is empty, which is enough to refuse it.
        QTest::newRow("no host") << "https:///a.png" << false;
        QTest::newRow("relative") << "/u/p.png" << false;
    }
    void onlyWebImagesAreShown()
    {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        // The address comes back unchanged or as an empty string; it is not repaired.
        QCOMPARE(AuthController::webImageOrNothing(address), shown ? address : QString());
    }

    // Two start-up calls overlap; one identifier must win everywhere.
    void overlappingBootstrapsAgree()
    {
        Rig rig;
        auto &auth = rig.controller();
        std::optional<QString> seenByFirst;
        // Notes which identifier the first caller sees at the moment its start-up returns. If the
        // second run replaced it later, the comparison below would fail. The lambda is a named
        // variable because the coroutine uses its captures after suspending.
        auto first = [&]() -> QCoro::Task<void> {
            co_await auth.bootstrap();
            seenByFirst = auth.deviceId();
        };
        // A QCoro task starts running when it is called, so the first start-up has begun before
        // the second is made.
        auto a = first();
        auto b = auth.bootstrap();
        // Waiting runs the event loop, which lets the first task go on as well; it is then
        // collected on the next line.
        QCoro::waitFor(std::move(b));
        QCoro::waitFor(std::move(a));
        QVERIFY(seenByFirst);
        QCOMPARE(auth.deviceId(), seenByFirst);
        QCOMPARE(rig.store->values.value(QStringLiteral("auth_device_id")), *auth.deviceId());
        QCOMPARE(rig.api.deviceId(), auth.deviceId());
        // One new identifier is stored; a later restore finds it and does not write it again.
        QCOMPARE(rig.store->log.filter(QStringLiteral("write:auth_device_id")).size(), 1);
    }

    void bootstrapFailureStillEndsReady()
    {
        Rig rig;
        rig.store->values.insert(QStringLiteral("auth_token"), QStringLiteral("tok"));
        // Reading still works. The store has no identifier, so start-up must write a new one, and
        // that write is what fails.
        rig.store->failing << QStringLiteral("write");
        auto &auth = rig.controller();
        run(auth.bootstrap());
        QVERIFY(auth.isReady());
        QVERIFY(!auth.isAuthenticated());  // failed before step 5
        // The message names the key that could not be written, which tells this failure from
        // others.
        QVERIFY(auth.error().value_or(QString()).contains(QStringLiteral("auth_device_id")));
        // The stored token was readable but must not reach the API client, or requests would carry
        // it while the controller says signed out.
        QCOMPARE(rig.api.token(), QString());
    }

    // What a sign-in does with the notes kept on this device, by whose they are and what is unsent.
    void takingOverKeptNotes_data()
    {
        QTest::addColumn<QString>("ownerNumber");  // "none": nothing recorded
        QTest::addColumn<QString>("ownerName");
        QTest::addColumn<int>("unsent");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("failDiscard");
        QTest::addColumn<int>("asked");  // the count the question names; 0: not asked
        QTest::addColumn<int>("discards");
        QTest::addColumn<bool>("signedIn");
        // The server always signs in account 7, "ann". Here the notes belong to that account, so
        // three unsent changes are kept without a question.
        QTest::newRow("same account") << "7" << "ann" << 3 << false << false << 0 << 0 << true;
        // Without a recorded number the name decides whether it is the same account.
        QTest::newRow("recorded without a number, same name") << "" << "ann" << 3 << false << false << 0 << 0 << true;
        // Nothing can be lost, so the other account's notes are discarded without asking.
        QTest::newRow("other account, nothing unsent") << "8" << "bob" << 0 << false << false << 0 << 1 << true;
        QTest::newRow("other account, discard") << "8" << "bob" << 2 << true << false << 2 << 1 << true;
        // Numbers take precedence over names: 8 is not 7, although both are "ann". The answer is
        // to keep the changes, so nothing is discarded and the sign-in is given up.
        QTest::newRow("same name, other number: keep") << "8" << "ann" << 2 << false << false << 2 << 0 << false;
        // Notes without a recorded owner are treated like another account's, so the unsent change
        // leads to the question.
        QTest::newRow("unknown owner, unsent") << "none" << "" << 1 << true << false << 1 << 1 << true;
        // Imported notes also lack an owner, but they are waiting for one. The account signing in
        // takes them over with their four unsent changes.
        QTest::newRow("imported from another program, unsent") << "imported" << "" << 4 << false << false << 0 << 0 << true;
        // One attempt is counted, it throws, and the sign-in must not go through with the other
        // account's notes still there.
        QTest::newRow("discarding fails") << "8" << "bob" << 0 << false << true << 0 << 1 << false;
    }
    void takingOverKeptNotes()
    {
        QFETCH(QString, ownerNumber);
        QFETCH(QString, ownerName);
        QFETCH(int, unsent);
        QFETCH(bool, answer);
        QFETCH(bool, failDiscard);
        QFETCH(int, asked);
        QFETCH(int, discards);
        QFETCH(bool, signedIn);
        SignInServer server;
        QVERIFY(server.isListening());
        Rig rig;
        rig.api.setBaseUrl(server.url());
        auto local = std::make_shared<FakeLocalData>();
        // "imported" and "none" both leave the owner unset; the flag is the difference between
        // them.
        if (ownerNumber == u"imported")
            local->imported = true;
        else if (ownerNumber != u"none")
            local->stored = AccountOwner{ownerNumber, ownerName};
        local->unsent = unsent;
        local->failDiscard = failDiscard;
        auto &auth = rig.controller();
        auth.setLocalAccountData(local);
        run(auth.bootstrap());

        QList<int> questions;
        connect(&auth, &AuthController::changed, this, [&] {
            // The signal is also sent for other changes, so a count above zero marks the moment
            // when the question is open. The answer is given inside the handler, while login() is
            // still waiting for it.
            if (auth.accountSwitchChanges() > 0) {
                questions << auth.accountSwitchChanges();
                QCOMPARE(rig.store->values.value(QStringLiteral("auth_token")), QString());  // nothing kept yet
                auth.answerAccountSwitch(answer);
            }
        });
        QCOMPARE(run(auth.login(QStringLiteral("ann"), QStringLiteral("pw"))), signedIn);
        // Comparing the whole list checks the number named in the question and also that it was
        // put once at most.
        QCOMPARE(questions, asked ? QList<int>{asked} : QList<int>{});
        QCOMPARE(auth.accountSwitchChanges(), 0);
        QCOMPARE(local->discards, discards);
        QCOMPARE(auth.isAuthenticated(), signedIn);
        QVERIFY(!auth.isLoading());
        // The token is stored when the notes are settled, not when the server's answer arrives.
        // After a refused sign-in the key must be absent altogether.
        QCOMPARE(rig.store->values.contains(QStringLiteral("auth_token")), signedIn);
        QCOMPARE(rig.api.token(), signedIn ? QStringLiteral("tok-new") : QString());
        // A sign-in the server granted but this device does not take is ended on the server.
        QCOMPARE(server.requests.size(), signedIn ? 1 : 2);
        // The first request was the sign-in, the last one takes this device off the account again.
        if (!signedIn)
            QVERIFY(server.requests.last().startsWith("DELETE /auth/devices/" + auth.deviceId()->toLatin1()));
        // The owner is now recorded in full. For the row that had a name but no number, the number
        // 7 has been added.
        if (signedIn) {
            QVERIFY(local->stored);
            QCOMPARE(local->stored->userNumber, QStringLiteral("7"));
            QCOMPARE(local->stored->username, QStringLiteral("ann"));
        } else {
            // A refused sign-in leaves the earlier owner in place, so the notes still belong to
            // the account that made them.
            QCOMPARE(local->stored.has_value(), ownerNumber != u"none");
            QCOMPARE(auth.error().has_value(), failDiscard);  // keeping the changes is no error
        }
    }

    void signOutRequests()
    {
        // Answers every request with 204 and records its first line and headers.
        QTcpServer server;
        // Whole requests are kept here, not just first lines, because the headers are checked
        // below.
        QByteArrayList requests;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &requests] {
                    requests << socket->readAll();
                    socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        QVERIFY(server.listen(QHostAddress::LocalHost));
        Rig rig;
        rig.api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        // There is no device identifier, so start-up adds one. The stored address points away from
        // the local server and will be taken over by bootstrap().
        rig.store->values = {{"auth_token", "tok"}, {"auth_username", "u"}, {"biometric_enabled", "true"},
                             {"auth_api_base_url", "http://127.0.0.1:9"}};
        auto &auth = rig.controller();
        run(auth.bootstrap());
        // Set a second time because bootstrap() has just replaced it with the stored address;
        // without this the sign-out request would not reach the server.
        rig.api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        QVERIFY(auth.isAuthenticated());

        QSignalSpy spy(&auth, &AuthController::changed);
        // Starts with a text that is not empty, so an empty token afterwards proves that the
        // handler ran.
        QString tokenWhenTold = QStringLiteral("unset");
        connect(&auth, &AuthController::changed, this, [&] { tokenWhenTold = rig.api.token(); });
        // Copied before the sign-out, which clears the identifier the request is compared with.
        const QString deviceId = *auth.deviceId();
        run(auth.logout());
        QCOMPARE(tokenWhenTold, QString());  // requests built after the sign-out carry no token
        QCOMPARE(spy.count(), 1);
        QVERIFY(!auth.isAuthenticated());
        QVERIFY(!auth.deviceId());
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].startsWith("DELETE /auth/devices/" + deviceId.toLatin1() + " HTTP/1.1"));
        QVERIFY(requests[0].contains("\r\nAuthorization: Bearer tok\r\n"));  // the server can tell whose device it is
        // Header names may be sent in either case, so both sides are compared in lower case.
        QVERIFY(requests[0].toLower().contains("x-device-id: " + deviceId.toLower().toLatin1()));
        // Token, user name and device identifier are gone. The two entries left are settings of
        // this device, not of the account.
        QCOMPARE(rig.store->values.keys().size(), 2);
        QVERIFY(rig.store->values.contains(QStringLiteral("biometric_enabled")));
        QVERIFY(rig.store->values.contains(QStringLiteral("auth_api_base_url")));

        // Signing out while already signed out: a token placed in the store by hand must go, but
        // there is no session the server would have to be told about.
        rig.store->values.insert(QStringLiteral("auth_token"), QStringLiteral("left over"));
        run(auth.logout());
        // Gives a request sent by mistake time to arrive before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(requests.size(), 1);
        QVERIFY(!rig.store->values.contains(QStringLiteral("auth_token")));  // the store is still cleared
    }
};

// Supplies a main() with a QCoreApplication, whose event loop the sockets and coroutines need, but
// without a display. The generated file included next is required because the class with Q_OBJECT
// is defined in a source file.
QTEST_GUILESS_MAIN(TestAuthController)
#include "test_auth_controller.moc"
