/*
 * Runs ApiService against a local HttpStub and checks both directions: the method, target, headers
 * and body it sends, and the values or ApiException it makes of each reply. A test queues its
 * replies, awaits the call and then inspects the stub's last request. Failures come in two forms.
 * A refusal or transport error carries a kind and an httpFailure, while a reply of the wrong shape
 * carries neither and has a cause instead. Many tests are tables, with a _data slot filling the
 * rows for the slot of the same name.
 */
#include "services/api_service.h"

#include "models/json_read.h"
#include "platform/run_config.h"
#include "test_api_http_stub.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavrix;
using namespace tavrix::test;
using namespace std::chrono_literals;

namespace {

// The creation time is fixed, so two notes built from the same arguments have the same one;
// requestsAndBodies builds a second note to get the body it expects.
Note noteWithId(qint64 id, const QString &content = QStringLiteral("body"))
{
    Note n;
    n.id = id;
    n.title = QStringLiteral("T");
    n.content = content;
    n.createdAt = *DateTime::parse(QStringLiteral("2026-03-01T10:00:00.000Z"));
    return n;
}

// Reads a recorded body as a map, for tests that look at single values rather than exact bytes.
QCborMap bodyOf(const StubRequest &r) { return json::parse(r.body).toMap(); }

} // namespace

// Qt Test carries table cells as QVariant, so both types must be known to the meta-type system
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(tavrix::test::StubReply)

class TestApiService : public QObject
{
    Q_OBJECT

private:
    // Both are rebuilt by init before every test slot and every table row, so queued replies,
    // recorded requests, token and device never leak from one case to the next.
    std::unique_ptr<HttpStub> stub;
    std::unique_ptr<ApiService> api;

private Q_SLOTS:
    void init()
    {
        stub = std::make_unique<HttpStub>();
        api = std::make_unique<ApiService>();
        // The stub listens on a new port each time, so the address has to be taken from the
        // running instance.
        api->setBaseUrl(stub->baseUrl());
    }
    void cleanup()
    {
        // The client goes first, so it never outlives the server it is connected to.
        api.reset();
        stub.reset();
    }

    void startsConnectingWithDefaultAddress()
    {
        // A separate instance is used because the shared one already had its address replaced in
        // init.
        ApiService fresh;
        QCOMPARE(fresh.status(), ApiStatus::connecting);
        QCOMPARE(ApiService::statusText(fresh.status()), QStringLiteral("ApiStatus.connecting"));
        // The built-in address is https unless the build supplies its own, in which case any
        // scheme is accepted here.
        QVERIFY(fresh.baseUrl().startsWith(QStringLiteral("https://")) || !QStringLiteral(TAVRIX_API_BASE_URL).trimmed().isEmpty());
        QVERIFY(!fresh.baseUrl().isEmpty());
    }

    void serverOverrideForOneRun()
    {
        // The override is shared by the whole process and read when a service is constructed,
        // which is why each step creates a new one. Surrounding blanks are trimmed.
        RunConfig::setServerOverride(QStringLiteral("  http://127.0.0.1:9/api  "));
        QCOMPARE(ApiService().baseUrl(), QStringLiteral("http://127.0.0.1:9/api"));
        RunConfig::setServerOverride(QStringLiteral("no-scheme:9"));  // unusable: the default stays
        QCOMPARE(ApiService().baseUrl(), ApiService::_defaultBaseUrl());
        // Clears the override, which would otherwise reach the services built for later tests.
        RunConfig::setServerOverride(QString());
        QCOMPARE(ApiService().baseUrl(), ApiService::_defaultBaseUrl());
    }

    void setBaseUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // An empty address may be set; the failure comes only when a request is made, as
        // emptyBaseUrlFailsInTransport shows.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("https with path") << QStringLiteral("https://notes.example.org/api") << true;
        QTest::newRow("http with port") << QStringLiteral("http://127.0.0.1:8080") << true;
        QTest::newRow("no host") << QStringLiteral("http://") << false;
        // By URL syntax this is a scheme named "localhost" followed by a path, so it has no host
        // although it looks like one.
        QTest::newRow("host without scheme") << QStringLiteral("localhost:8080") << false;
        QTest::newRow("relative") << QStringLiteral("/api") << false;
        QTest::newRow("not an address") << QStringLiteral("not a url") << false;
    }
    void setBaseUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // Kept to show that a rejected address leaves the earlier one in force instead of clearing
        // it or storing half of it.
        const QString before = api->baseUrl();
        bool threw = false;
        try {
            api->setBaseUrl(url);
        } catch (const std::invalid_argument &) {
            threw = true;
        }
        QCOMPARE(threw, !accepted);
        QCOMPARE(api->baseUrl(), accepted ? url : before);
    }

    void emptyBaseUrlFailsInTransport()
    {
        api->setBaseUrl(QString());
        const auto e = failureOf(api->getCategories());
        QVERIFY(e);
        // Without an answer there is no status code, yet the failure still has a kind and an
        // httpFailure, which sets it apart from a reply that could not be read. The stub must have
        // seen nothing.
        QVERIFY(!e->statusCode());
        QVERIFY(e->kind());
        QVERIFY(e->httpFailure());
        QVERIFY(stub->requests().isEmpty());
    }

    // Which headers each request family carries, with a token and a device set.
    void headersPerFamily_data()
    {
        // The identity column stands for Authorization and both device headers together, the
        // adminKey column for X-Admin-Key. No row has both, and sign-in and registration have
        // neither.
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<bool>("adminKey");
        QTest::newRow("notes") << "notes" << true << false;
        QTest::newRow("assistant") << "assistant" << true << false;
        QTest::newRow("upload") << "upload" << true << false;
        QTest::newRow("logout") << "logout" << true << false;
        QTest::newRow("login") << "login" << false << false;
        QTest::newRow("register") << "register" << false << false;
        QTest::newRow("admin") << "admin" << false << true;
        QTest::newRow("admin write") << "adminWrite" << false << true;
    }
    void headersPerFamily()
    {
        QFETCH(QString, family);
        QFETCH(bool, identity);
        QFETCH(bool, adminKey);
        // Token and device are set for every row, so a missing identity header is the choice of
        // the request and not a lack of data.
        api->setToken(QStringLiteral("tok-123"));
        api->setDevice(QStringLiteral("dev-1"), QStringLiteral("Desk PC"));
        // One reply serves both calls: login needs the expiry, registration takes the user number.
        // The listing below needs an array, and the remaining calls make do with the stub's
        // default object.
        if (family == QLatin1String("login") || family == QLatin1String("register"))
            stub->enqueueJson(R"({"token":"t","expiresAtUtc":"2027-01-01T00:00:00Z","userNumber":"7"})");

        if (family == QLatin1String("notes")) {
            stub->enqueueJson("[]");
            await(api->getNotes());
        }
        else if (family == QLatin1String("assistant"))
            await(api->summarizeNote(QStringLiteral("x")));
        else if (family == QLatin1String("upload"))
            await(api->uploadFile("abc", QStringLiteral("a.png")));
        else if (family == QLatin1String("logout"))
            await(api->logout(QStringLiteral("dev-1")));
        else if (family == QLatin1String("login"))
            await(api->login({QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("d"), QStringLiteral("n")}));
        else if (family == QLatin1String("register"))
            await(api->registerUser({QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("d"), true}));
        else if (family == QLatin1String("admin"))
            await(api->getAdminStats(QStringLiteral(" key ")));
        else
            await(api->approveUser(QStringLiteral(" key "), QStringLiteral("42")));

        // Exactly one request must have gone out, otherwise last() could hide an extra one.
        QCOMPARE(stub->requests().size(), 1);
        const StubRequest r = stub->last();
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        QCOMPARE(r.hasHeader("Authorization"), identity);
        QCOMPARE(r.hasHeader("X-Device-Id"), identity);
        QCOMPARE(r.hasHeader("X-Device-Name"), identity);
        if (identity) {
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-123"));
            QCOMPARE(r.header("X-Device-Id"), QByteArray("dev-1"));
            QCOMPARE(r.header("X-Device-Name"), QByteArray("Desk PC"));
        }
        QCOMPARE(r.hasHeader("X-Admin-Key"), adminKey);
        // The admin key is sent with its blanks untouched. The stub removes a single space after
        // the colon, so the blanks of " key " are still there to compare.
        if (adminKey)
            QCOMPARE(r.header("X-Admin-Key"), QByteArray(" key "));
    }

    void identityHeadersFollowTokenAndDevice()
    {
        // First the state straight after construction: no token and no device, hence no identity
        // headers.
        stub->enqueueJson("[]");
        await(api->getCategories());
        QVERIFY(!stub->last().hasHeader("X-Device-Id"));
        QVERIFY(!stub->last().hasHeader("Authorization"));

        // An empty token and an empty device id behave differently: the token header is dropped,
        // while the id header is sent with an empty value.
        api->setDevice(QString(), QStringLiteral("Laptop"));
        api->setToken(QString());
        stub->enqueueJson("[]");
        await(api->getCategories());
        const StubRequest r = stub->last();
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(r.hasHeader("X-Device-Id"));  // present even when empty
        // An absent header would read as empty as well, so this comparison means something only
        // after the hasHeader check above.
        QCOMPARE(r.header("X-Device-Id"), QByteArray());
        QCOMPARE(r.header("X-Device-Name"), QByteArray("Laptop"));
    }

    void queryOrder_data()
    {
        QTest::addColumn<std::optional<QString>>("q");
        QTest::addColumn<QByteArray>("target");
        // The search text comes before the limit, and text that is blank after trimming counts as
        // no search at all.
        QTest::newRow("absent") << std::optional<QString>() << QByteArray("/notes?limit=200");
        QTest::newRow("blanks only") << std::optional<QString>(QStringLiteral(" \t ")) << QByteArray("/notes?limit=200");
        QTest::newRow("trimmed word") << std::optional<QString>(QStringLiteral("  plan  ")) << QByteArray("/notes?q=plan&limit=200");
        // With & as %26, = as %3D and + as %2B the text stays one value, so it cannot add a second
        // limit parameter or have its plus read as a space.
        QTest::newRow("reserved characters") << std::optional<QString>(QStringLiteral("a&limit=1+b"))
                                             << QByteArray("/notes?q=a%26limit%3D1%2Bb&limit=200");
        // Encoded as UTF-8, where ç takes the two bytes C3 and A7.
        QTest::newRow("non-ASCII") << std::optional<QString>(QStringLiteral("çay")) << QByteArray("/notes?q=%C3%A7ay&limit=200");
    }
    void queryOrder()
    {
        QFETCH(std::optional<QString>, q);
        QFETCH(QByteArray, target);
        stub->enqueueJson("[]");
        await(api->getNotes(q));
        QCOMPARE(stub->last().method, QByteArray("GET"));
        QCOMPARE(stub->last().target, target);
    }

    void requestsAndBodies()
    {
        // updateNote: PUT /notes/<id> with the whole note; an empty reply gives none.
        stub->enqueue({200, QByteArray(), "application/json"});
        const auto updated = await(api->updateNote(noteWithId(17)));
        QVERIFY(!updated);
        QCOMPARE(stub->last().method, QByteArray("PUT"));
        QCOMPARE(stub->last().target, QByteArray("/notes/17"));
        QCOMPARE(stub->last().body, json::write(noteWithId(17).toJson()));
        QVERIFY(stub->last().header("Content-Type").startsWith("application/json"));

        // addNote returns the server's copy.
        stub->enqueueJson(json::write(noteWithId(99).toJson()));
        // The note is sent with id 0 and comes back with 99, so the result must come from the
        // reply and not from the argument.
        const auto added = await(api->addNote(noteWithId(0)));
        QVERIFY(added);
        QCOMPARE(added->id, 99);

        // An empty content type makes the stub leave that header out, so this is a bare 204, which
        // must count as success.
        stub->enqueue({204, QByteArray(), QByteArray()});
        QCOMPARE(await(api->deleteNote(5)), true);
        QCOMPARE(stub->last().method + ' ' + stub->last().target, QByteArray("DELETE /notes/5"));

        // login sends its keys in order.
        stub->enqueueJson(R"({"token":"abc","expiresAtUtc":"2027-01-01T00:00:00Z","userNumber":"7","username":"ayse"})");
        const TokenResponse token = await(
            api->login({QStringLiteral("ayse"), QStringLiteral("pw"), QStringLiteral("dev"), QStringLiteral("PC")}));
        QCOMPARE(token.token, QStringLiteral("abc"));
        QCOMPARE(token.username, std::optional<QString>(QStringLiteral("ayse")));
        // Exact bytes are compared here and in the registration below, so reordering the keys
        // breaks the test even though the JSON would mean the same.
        QCOMPARE(stub->last().body, QByteArray(R"({"username":"ayse","password":"pw","deviceId":"dev","deviceName":"PC"})"));

        // A 201 has to be read just like a 200.
        stub->enqueueJson(R"({"userNumber":"1001","message":"ok"})", 201);
        const RegisterResponse reg = await(
            api->registerUser({QStringLiteral("ayse"), QStringLiteral("pw"), QStringLiteral("dev"), true}));
        QCOMPARE(reg.userNumber, QStringLiteral("1001"));
        QCOMPARE(stub->last().body, QByteArray(R"({"username":"ayse","password":"pw","deviceId":"dev","trackingAccepted":true})"));

        // Nothing is queued, so the stub answers with its default empty object, which this call
        // accepts.
        await(api->updateWorkspaceLogo(QStringLiteral("http://x/l.png")));
        QCOMPARE(stub->last().target, QByteArray("/auth/workspace/logo"));
        // The two adjacent literals join into the address passed above, with its slashes
        // unescaped.
        QCOMPARE(stub->last().body, QByteArray("{\"imageUrl\":\"http:/" "/x/l.png\"}"));
    }

    void assistantReplyFallbacks()
    {
        // A reply without a summary gives a fixed text instead of an error. A summary of the wrong
        // type does fail, as wrongJsonTypes shows.
        stub->enqueueJson("{}");
        QCOMPARE(await(api->summarizeNote(QStringLiteral("c"))), QStringLiteral("Özet alınamadı"));
        QCOMPARE(stub->last().target, QByteArray("/ai/summarize"));

        // When no rewritten text comes back the caller gets its own text again, so a note is not
        // emptied by a poor reply.
        stub->enqueueJson(R"({"rewrittenContent":null})");
        QCOMPARE(await(api->rewriteNote(QStringLiteral("as sent"), QStringLiteral("improve"))), QStringLiteral("as sent"));
        QCOMPARE(stub->last().body, QByteArray(R"({"content":"as sent","mode":"improve"})"));

        // The id may arrive as a number and is handed on as text; a null id, further down, gives
        // none.
        stub->enqueueJson(R"({"categoryId":3})");
        QCOMPARE(await(api->categorizeNote(QStringLiteral("c"), {QStringLiteral("Work"), QStringLiteral("Home")})),
                 std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(stub->last().body, QByteArray(R"({"content":"c","availableCategories":["Work","Home"]})"));

        stub->enqueueJson(R"({"categoryId":3.0})");  // a real keeps its own text form
        QCOMPARE(await(api->categorizeNote(QStringLiteral("c"), {})), std::optional<QString>(QStringLiteral("3.0")));

        stub->enqueueJson(R"({"categoryId":null})");
        QCOMPARE(await(api->categorizeNote(QStringLiteral("c"), {})), std::optional<QString>());

        // A reply that holds only a language yields an empty string, not a failure.
        stub->enqueueJson(R"({"language":"tr"})");
        QCOMPARE(await(api->transcribeAudio("RIFF", QStringLiteral("cmd.m4a"))), QString());
        const StubRequest upload = stub->last();
        QVERIFY(upload.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(upload.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"cmd.m4a\""));
        // The form has just this one part.
        QCOMPARE(upload.body.count("Content-Disposition"), 1);

        stub->enqueueJson(R"([{"id":1,"category":"Work"}])");
        // The text is longer than what is sent: of 1200 characters only the first 500 may appear
        // in the request, next to the note's own id.
        const QString longText(1200, QLatin1Char('x'));
        const QCborArray result = await(api->categorizeBatch({noteWithId(1, longText)}, {QStringLiteral("Work")}));
        QCOMPARE(result.size(), 1);
        const QCborMap sent = bodyOf(stub->last());
        const QCborMap first = sent.value(QStringLiteral("notes")).toArray().at(0).toMap();
        QCOMPARE(first.value(QStringLiteral("id")).toInteger(), 1);
        QCOMPARE(first.value(QStringLiteral("content")).toString(), longText.left(500));
    }

    void uploadReplyReading()
    {
        // A numeric url is turned into text, and a reply without one gives none rather than an
        // exception.
        stub->enqueueJson(R"({"url":42})");
        QCOMPARE(await(api->uploadFile("png", QStringLiteral("p.png"))), std::optional<QString>(QStringLiteral("42")));
        stub->enqueueJson(R"({"id":"x"})");
        QCOMPARE(await(api->uploadFile("png", QStringLiteral("p.png"))), std::optional<QString>());
        // A file name cannot break out of its header.
        stub->enqueueJson(R"({"url":"u"})");
        // The quote becomes %22 and the line break %0D%0A, so the rest stays inside the file name
        // instead of starting a header of its own.
        await(api->uploadFile("png", QStringLiteral("a\"b\r\nX-Evil: 1.png")));
        QVERIFY(stub->last().body.contains("filename=\"a%22b%0D%0AX-Evil: 1.png\""));
        // The part is sent with the general binary type although the name ends in .png.
        QVERIFY(stub->last().body.contains("Content-Type: application/octet-stream"));
    }

    void notesListingReading()
    {
        // Must exist before the first call, since the one change it should count, from connecting
        // to online, comes with the first answer.
        const QSignalSpy spy(api.get(), &ApiService::statusChanged);
        // Only a list is a listing: an object is a bad response, never "no notes".
        stub->enqueueJson(R"({"error":"wrapped"})");
        const auto notList = failureOf(api->getNotes());
        // The absent kind marks this as a failure to read the reply. The status is online all the
        // same, because the server did answer.
        QVERIFY(notList && !notList->kind());
        QCOMPARE(api->status(), ApiStatus::online);

        // The higher id comes first on purpose: the list must keep the server's order and not be
        // sorted.
        stub->enqueueJson("[" + json::write(noteWithId(2).toJson()) + "," + json::write(noteWithId(1).toJson()) + "]");
        const QList<Note> notes = await(api->getNotes());
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(0).id, 2);
        QCOMPARE(notes.at(1).id, 1);

        // A 200 with plain text fails too, without moving the status away from online.
        stub->enqueue({200, "plain text", "text/plain"});
        QVERIFY(failureOf(api->getNotes()));
        QCOMPARE(spy.count(), 1);  // three listings, one change
    }

    void badResponseMessages_data()
    {
        QTest::addColumn<StubReply>("reply");
        QTest::addColumn<QString>("message");
        // The message names method, path and status, then a dash and the body. JSON is printed
        // without quotes, as in {error: not_found}.
        QTest::newRow("404 json") << StubReply{404, R"({"error":"not_found"})"}
                                  << QStringLiteral("HTTP GET /categories failed (404) - {error: not_found}");
        QTest::newRow("nested json") << StubReply{400, R"({"error":"bad","fields":["a",1,2.5,null,true],"x":{"y":"z"}})"}
                                     << QStringLiteral("HTTP GET /categories failed (400) - {error: bad, fields: [a, 1, 2.5, null, true], x: {y: z}}");
        QTest::newRow("text body") << StubReply{500, "Internal error", "text/plain"}
                                   << QStringLiteral("HTTP GET /categories failed (500) - Internal error");
        // The reply claims to be JSON but does not parse, so the raw text is shown and the failure
        // stays a 502 instead of becoming a parse error.
        QTest::newRow("malformed json kept as text") << StubReply{502, "{oops"}
                                                     << QStringLiteral("HTTP GET /categories failed (502) - {oops");
        // Without a body the dash is dropped as well.
        QTest::newRow("empty body") << StubReply{401, QByteArray()} << QStringLiteral("HTTP GET /categories failed (401)");
        // Numbers are printed by value and type: 1.0 keeps its fraction to remain a real, 2.50
        // shortens to 2.5 and 3 stays whole. Keys are not sorted.
        QTest::newRow("key order and whole reals kept") << StubReply{422, R"({"z":"last","a":1.0,"n":[2.50,3],"m":{"b":1,"a":2}})"}
                                                        << QStringLiteral("HTTP GET /categories failed (422) - {z: last, a: 1.0, n: [2.5, 3], m: {b: 1, a: 2}}");
        QTest::newRow("json null is no body") << StubReply{404, "null"} << QStringLiteral("HTTP GET /categories failed (404)");
    }
    void badResponseMessages()
    {
        QFETCH(StubReply, reply);
        QFETCH(QString, message);
        stub->enqueue(reply);
        // All rows use the same call, so only the reply accounts for the differences in the
        // message.
        const auto e = failureOf(api->getCategories());
        QVERIFY(e);
        QCOMPARE(e->operation(), QStringLiteral("getCategories"));
        QCOMPARE(e->statusCode(), std::optional<int>(reply.status));
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::badResponse));
        QCOMPARE(e->message(), message);
        QCOMPARE(e->toString(), QStringLiteral("ApiException(getCategories): ") + message);
        // The kind is available through its own accessor and must not be mixed into the text.
        QVERIFY(!e->message().contains(QStringLiteral("[badResponse]")));
        QVERIFY(e->httpFailure());
        // The inner failure repeats the status, so code that looks only at httpFailure can still
        // tell a 401 from a 404.
        QCOMPARE(e->httpFailure()->statusCode(), std::optional<int>(reply.status));
        QCOMPARE(api->status(), ApiStatus::online);  // a refusal is an answer: the server is reachable
    }

    void refusedSignInKeepsBodyForCaller()
    {
        stub->enqueueJson(R"({"error":"pending_approval"})", 403);
        const auto e = failureOf(api->login({QStringLiteral("u"), QStringLiteral("secret-pw"), QStringLiteral("d"), QStringLiteral("n")}));
        QVERIFY(e);
        QCOMPARE(e->operation(), QStringLiteral("login"));
        QCOMPARE(e->message(), QStringLiteral("HTTP POST /auth/token failed (403) - {error: pending_approval}"));
        // The parsed body travels with the exception, so a caller can act on the error value
        // instead of searching the message.
        QVERIFY(e->httpFailure()->body());
        QCOMPARE(e->httpFailure()->body()->toMap().value(QStringLiteral("error")).toString(), QStringLiteral("pending_approval"));
        // The password was part of the request, and it must not surface in text that may be shown
        // or logged.
        QVERIFY(!e->toString().contains(QStringLiteral("secret-pw")));
    }

    // Replies of the wrong shape fail without status and kind, with the type error's text.
    void wrongJsonTypes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<StubReply>("reply");
        QTest::addColumn<QString>("message");
        // The wording names the type found first and the type expected second; here an object
        // arrived where a list was required.
        const QString listExpected = QStringLiteral("type 'Map<String, dynamic>' is not a subtype of type 'List<dynamic>' in type cast");
        QTest::newRow("categories object") << "getCategories" << StubReply{200, "{}"} << listExpected;
        QTest::newRow("devices text") << "getDevices" << StubReply{200, "hello", "text/plain"}
                                      << QStringLiteral("type 'String' is not a subtype of type 'List<dynamic>' in type cast");
        // An empty body is read as null, so a listing call fails instead of returning an empty
        // list.
        QTest::newRow("devices empty") << "getDevices" << StubReply{200, QByteArray()}
                                       << QStringLiteral("type 'Null' is not a subtype of type 'List<dynamic>' in type cast");
        QTest::newRow("create category list") << "createCategory" << StubReply{200, "[]"}
                                              << QStringLiteral("type 'List<dynamic>' is not a subtype of type 'Map<String, dynamic>' in type cast");
        // The outer list is right and the element is wrong, so the message speaks of the element.
        QTest::newRow("notes element") << "getNotes" << StubReply{200, "[1]"}
                                       << QStringLiteral("type 'int' is not a subtype of type 'Map<String, dynamic>' in type cast");
        // The expected type ends in a question mark: the field may be missing, but if present it
        // has to be text.
        QTest::newRow("summary number") << "summarizeNote" << StubReply{200, R"({"summary":5})"}
                                        << QStringLiteral("type 'int' is not a subtype of type 'String?' in 'summary'");
        // Here there is no question mark, because the expiry is required and its absence already
        // counts as a failure.
        QTest::newRow("token without expiry") << "login" << StubReply{200, R"({"token":"t"})"}
                                              << QStringLiteral("type 'Null' is not a subtype of type 'String' in 'expiresAtUtc'");
        QTest::newRow("stats text for integer") << "getAdminStats" << StubReply{200, R"({"totalUsers":"3"})"}
                                                << QStringLiteral("type 'String' is not a subtype of type 'num?' in 'totalUsers'");
        // No message is given, so only the beginning of the text is checked for this row.
        QTest::newRow("malformed json") << "getCategories" << StubReply{200, "[1,"} << QString();
    }
    void wrongJsonTypes()
    {
        QFETCH(QString, operation);
        QFETCH(StubReply, reply);
        QFETCH(QString, message);
        // One reply is queued for one call; the operation column selects that call and is also the
        // name expected in the exception.
        stub->enqueue(reply);
        std::optional<ApiException> e;
        if (operation == QLatin1String("getCategories"))
            e = failureOf(api->getCategories());
        else if (operation == QLatin1String("getDevices"))
            e = failureOf(api->getDevices());
        else if (operation == QLatin1String("createCategory"))
            e = failureOf(api->createCategory(QCborMap{{QStringLiteral("name"), QStringLiteral("n")}}));
        else if (operation == QLatin1String("getNotes"))
            e = failureOf(api->getNotes());
        else if (operation == QLatin1String("summarizeNote"))
            e = failureOf(api->summarizeNote(QStringLiteral("c")));
        else if (operation == QLatin1String("login"))
            e = failureOf(api->login({}));
        else
            e = failureOf(api->getAdminStats(QStringLiteral("k")));
        // Status, kind and httpFailure are all absent although the server answered 200, because
        // the exchange worked and only the reading failed. The cause holds the underlying error.
        QVERIFY(e);
        QCOMPARE(e->operation(), operation);
        QVERIFY(!e->statusCode());
        QVERIFY(!e->kind());
        QVERIFY(!e->httpFailure());
        QVERIFY(e->cause());
        if (!message.isEmpty())
            QCOMPARE(e->message(), message);
        else
            QVERIFY(e->message().startsWith(QStringLiteral("Malformed JSON")));
    }

    // Ids go into paths as one encoded segment each.
    void pathSegments_data()
    {
        QTest::addColumn<QString>("userNumber");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("plain") << "1001" << "dev-1" << QByteArray("/admin/users/1001/devices/dev-1");
        // Dots may stay as they are inside a longer segment; encoding the slash as %2F keeps
        // "../x" from climbing to another path.
        QTest::newRow("slash and dots") << "../x" << "a/b" << QByteArray("/admin/users/..%2Fx/devices/a%2Fb");
        QTest::newRow("query and hash") << "a?b" << "c#d" << QByteArray("/admin/users/a%3Fb/devices/c%23d");
        // The percent sign is encoded itself, so "50%" becomes 50%25 and decodes back to the same
        // id.
        QTest::newRow("space and percent") << "a b" << "50%" << QByteArray("/admin/users/a%20b/devices/50%25");
    }
    void pathSegments()
    {
        QFETCH(QString, userNumber);
        QFETCH(QString, deviceId);
        QFETCH(QByteArray, target);
        // The path has two ids in one request, so an error in encoding the first would also shift
        // the second.
        await(api->deleteAdminUserDevice(QStringLiteral("k"), userNumber, deviceId));
        QCOMPARE(stub->last().method, QByteArray("DELETE"));
        QCOMPARE(stub->last().target, target);
    }

    void dotSegmentsAreRefused()
    {
        // Encoding cannot rescue these ids: a dot written as %2E means the same as a plain dot in
        // a URL, and an empty id leaves no segment. The call would then address a different path.
        for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            const auto e = failureOf(api->deleteCategory(id));
            QVERIFY(e);
            QCOMPARE(e->operation(), QStringLiteral("deleteCategory"));
            QVERIFY(!e->kind());
        }
        // The refusal has to come before sending, so not even one request may reach the server.
        QVERIFY(stub->requests().isEmpty());
    }

    void adminRecordsAreRead()
    {
        // The second user has just a number, which shows that one sparse entry does not spoil the
        // listing.
        stub->enqueueJson(R"([{"userNumber":"1","username":"a","noteCount":2,"isApproved":true,"createdAt":"2026-01-02T03:04:05Z"},{"userNumber":"2"}])");
        const auto users = await(api->getAdminUsers(QStringLiteral("k")));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users.at(0).isApproved, true);
        QCOMPARE(users.at(1).userNumber, QStringLiteral("2"));
        QCOMPARE(stub->last().target, QByteArray("/admin/users"));

        // Devices are handed on as raw JSON, so a key the client does not know must survive
        // unchanged.
        stub->enqueueJson(R"([{"deviceId":"d1","whatever":[1]}])");
        const QCborArray devices = await(api->getAdminUserDevices(QStringLiteral("k"), QStringLiteral("1")));
        QCOMPARE(json::write(devices), QByteArray(R"([{"deviceId":"d1","whatever":[1]}])"));

        stub->enqueueJson(R"([{"noteId":12,"status":"flagged"}])");
        const auto items = await(api->getModerationItems(QStringLiteral("k")));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).noteId, QStringLiteral("12"));

        // The user number goes into the body of a fixed path here, whereas the note below is named
        // by its id in the path.
        await(api->deleteUser(QStringLiteral("k"), QStringLiteral("77")));
        QCOMPARE(stub->last().target, QByteArray("/admin/users/delete"));
        QCOMPARE(stub->last().body, QByteArray(R"({"userNumber":"77"})"));
        await(api->deleteAdminNote(QStringLiteral("k"), QStringLiteral("12")));
        QCOMPARE(stub->last().method + ' ' + stub->last().target, QByteArray("DELETE /admin/notes/12"));
    }
};

// No GUI is needed, but an application object is: the sockets, timers and nested loops of these
// tests depend on its event handling.
QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
