// The stand-in server's REST surface over loopback: accounts, notes, categories, uploads, administration,
// the assistant and the fault controls.
#include "dev_server.h"

#include "models/date_time.h"
#include "models/note.h"

#include <QCborArray>
#include <QtTest>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Builds the body that most note requests here send. The id is left at whatever Note starts with,
// because the server assigns its own, and createdAt is a fixed instant since the server refuses a
// note without one. The category "work" is one the server already lists before any test creates a
// category.
QCborMap noteJson(const QString &title, const QString &content)
{
    Note n;
    n.title = title;
    n.content = content;
    n.createdAt = DateTime::parse(u"2026-03-01T10:00:00.000Z").value();
    n.color = QStringLiteral("blue");
    n.categoryId = QStringLiteral("work");
    return n.toJson();
}

// Turns a braced list of key and value pairs into a map, so request bodies can be written inline.
// Keys are read as Latin-1, which suffices for the ASCII field names used here. A repeated key
// overwrites the earlier value.
QCborMap obj(std::initializer_list<std::pair<const char *, QCborValue>> items)
{
    QCborMap m;
    for (const auto &[k, v] : items)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// Collects one field from each object of a JSON list, in list order, as text. Numbers become
// decimal strings, so a note id is compared with QString::number(id). A reply that is not an array
// gives an empty list, and an object without the key contributes an empty string.
QStringList field(const QCborValue &list, const char *key)
{
    QStringList out;
    for (const QCborValue &v : list.toArray())
        out.append(v.toMap().value(QLatin1String(key)).toVariant().toString());
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order, and most of them share one server and the
// accounts Alice and Bob. Notes left by one test are still there in the next, so tests compare
// counts before and after instead of expecting fixed totals. A test that needs other options, an
// empty store or a stopped server builds its own DevServer. Signing in again on a known device
// replaces its token, so a test that does this for a shared account must store the new one.
class TestDevServer : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots. If a check fails here, Qt Test runs none of the test
    // functions, so they may rely on m_server being set and both accounts holding a token.
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY(m_server->start());
        m_alice = m_server->createUser(QStringLiteral("alice"));
        m_bob = m_server->createUser(QStringLiteral("bob"));
        QVERIFY(!m_alice.token.isEmpty());
        QVERIFY(!m_bob.token.isEmpty());
    }

    // Follows one account from registration to deletion, each step relying on the state the
    // previous one left. It has its own server because it needs a device limit of 2 and checks a
    // server-wide note total.
    void accountLifeCycle()
    {
        DevServer server({.deviceLimit = 2});
        QVERIFY(server.start());
        // The same body is sent three times: the first registers, the second meets a taken name,
        // and the last, after the account is deleted, must succeed again.
        const QCborMap reg = obj({{"username", QStringLiteral("carol")}, {"password", QStringLiteral("pass1234")},
                                  {"deviceId", QStringLiteral("TN-C1")}, {"trackingAccepted", true}});
        auto r = server.request("POST", "/auth/register", reg);
        QCOMPARE(r.status, 201);
        const QString number = r.json.toMap().value(QStringLiteral("userNumber")).toString();
        QVERIFY(!number.isEmpty());
        QCOMPARE(server.request("POST", "/auth/register", reg).errorCode(), QStringLiteral("username_taken"));

        // Pending until approved; a wrong password is refused before approval is looked at.
        auto pending = server.signIn("carol", "pass1234", "TN-C1");
        // signIn shows a refusal as an empty token. The same sign-in is then sent by hand to see
        // the status and the error code behind it.
        QVERIFY(pending.token.isEmpty());
        r = server.request("POST", "/auth/token", obj({{"username", QStringLiteral("carol")}, {"password", QStringLiteral("pass1234")},
                                                       {"deviceId", QStringLiteral("TN-C1")}, {"deviceName", QStringLiteral("pc")}}));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.errorCode(), QStringLiteral("pending_approval"));
        r = server.request("POST", "/auth/token", obj({{"username", QStringLiteral("carol")}, {"password", QStringLiteral("wrong-pass")},
                                                       {"deviceId", QStringLiteral("TN-C1")}, {"deviceName", QStringLiteral("pc")}}));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.errorCode(), QStringLiteral("invalid_credentials"));
        QCOMPARE(server.request("POST", "/admin/users/approve", obj({{"userNumber", number}}), server.admin()).status, 200);

        r = server.request("POST", "/auth/token", obj({{"username", QStringLiteral("carol")}, {"password", QStringLiteral("pass1234")},
                                                       {"deviceId", QStringLiteral("TN-C1")}, {"deviceName", QStringLiteral("pc")}}));
        QCOMPARE(r.status, 200);
        const QCborMap tokenReply = r.json.toMap();
        QCOMPARE(tokenReply.value(QStringLiteral("userNumber")).toString(), number);
        QCOMPARE(tokenReply.value(QStringLiteral("username")).toString(), QStringLiteral("carol"));
        // The parse result is tested before it is dereferenced, so an unreadable date fails the
        // check instead of reading an empty value.
        const auto expires = DateTime::parse(tokenReply.value(QStringLiteral("expiresAtUtc")).toString());
        QVERIFY(expires && expires->isAfter(DateTime::nowUtc()));
        QVERIFY(tokenReply.value(QStringLiteral("token")).toString().size() >= 40);
        QVERIFY(!tokenReply.contains(QStringLiteral("profileImageUrl")));  // absent, never null

        // Device limit 2: a second device fits, a third is refused; signing in again on a known device
        // replaces its token.
        auto first = server.signIn("carol", "pass1234", "TN-C1", "Laptop");
        auto second = server.signIn("carol", "pass1234", "TN-C2", "Desktop");
        QVERIFY(!first.token.isEmpty() && !second.token.isEmpty());
        QVERIFY(first.token != tokenReply.value(QStringLiteral("token")).toString());
        r = server.request("POST", "/auth/token", obj({{"username", QStringLiteral("carol")}, {"password", QStringLiteral("pass1234")},
                                                       {"deviceId", QStringLiteral("TN-C3")}, {"deviceName", QStringLiteral("Phone")}}));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.errorCode(), QStringLiteral("device_limit_reached"));
        // The token from the earlier TN-C1 sign-in is put into a header by hand to show that it
        // stopped working once the same device signed in again.
        const HeaderList oldToken{{"Authorization", "Bearer " + tokenReply.value(QStringLiteral("token")).toString().toUtf8()}};
        QCOMPARE(server.request("GET", "/notes", {}, oldToken).status, 401);

        r = server.request("GET", "/auth/devices", {}, DevServer::auth(first));
        QCOMPARE(r.status, 200);
        // The comparison depends on order: the first device signed in must come first. TN-C1 was
        // first named "pc", so "Laptop" here also shows that signing in again updates the stored
        // device name.
        QCOMPARE(field(r.json, "deviceId"), QStringList({"TN-C1", "TN-C2"}));
        QCOMPARE(field(r.json, "deviceName"), QStringList({"Laptop", "Desktop"}));
        for (const QCborValue &d : r.json.toArray()) {
            QVERIFY(DateTime::parse(d.toMap().value(QStringLiteral("lastSeenAt")).toString()).has_value());
            QVERIFY(DateTime::parse(d.toMap().value(QStringLiteral("lastUsedAt")).toString()).has_value());
        }

        // Signing the second device out revokes its token and frees a place.
        QCOMPARE(server.request("DELETE", "/auth/devices/TN-C2", {}, DevServer::auth(first)).status, 204);
        QCOMPARE(server.request("GET", "/notes", {}, DevServer::auth(second)).status, 401);
        // The device is already gone, so a repeated sign-out answers 404 and not 204 again.
        QCOMPARE(server.request("DELETE", "/auth/devices/TN-C2", {}, DevServer::auth(first)).status, 404);
        QCOMPARE(server.request("DELETE", "/auth/devices/TN-C1", {}).status, 401);  // no token, no sign-out
        // TN-C3 was refused while two devices were signed in. With TN-C2 removed, one place of the
        // two is taken, so the same device now fits.
        QVERIFY(!server.signIn("carol", "pass1234", "TN-C3", "Phone").token.isEmpty());

        // Deleting the account ends every token and the sign-in.
        QCOMPARE(server.request("POST", "/notes", noteJson("x", "y"), DevServer::auth(first)).status, 201);
        QCOMPARE(server.request("DELETE", "/auth/account", {}, DevServer::auth(first)).status, 204);
        QCOMPARE(server.request("GET", "/notes", {}, DevServer::auth(first)).status, 401);
        QVERIFY(server.signIn("carol", "pass1234", "TN-C1").token.isEmpty());
        r = server.request("GET", "/admin/stats", {}, server.admin());
        QCOMPARE(r.json.toMap().value(QStringLiteral("totalNotes")).toInteger(), 0);
        // The name is free again.
        QCOMPARE(server.request("POST", "/auth/register", reg).status, 201);
    }

    void identityHeadersAreRecorded()
    {
        auto headers = DevServer::auth(m_alice);
        // The device name is addressed by its position in the list that DevServer::auth builds, so
        // a change to the order of those headers must be matched here. Only the local copy
        // changes; m_alice keeps its own name.
        headers[2].second = "Renamed Laptop";
        auto r = m_server->request("POST", "/notes", noteJson("Device", "recorded"), headers);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.json.toMap().value(QStringLiteral("deviceId")).toString(), m_alice.deviceId);
        QCOMPARE(r.json.toMap().value(QStringLiteral("deviceName")).toString(), QStringLiteral("Renamed Laptop"));
        r = m_server->request("GET", "/auth/devices", {}, headers);
        QCOMPARE(field(r.json, "deviceName"), QStringList{"Renamed Laptop"});
        // A second rename right after the first is recorded too.
        headers[2].second = "Laptop 2";
        // The request that carries the new name is also the one that lists the devices, so the
        // server has to store the header before it builds the answer.
        r = m_server->request("GET", "/auth/devices", {}, headers);
        QCOMPARE(field(r.json, "deviceName"), QStringList{"Laptop 2"});
    }

    void notesAndIsolation()
    {
        auto r = m_server->request("POST", "/notes", noteJson("Groceries", "Milk and bread"), DevServer::auth(m_alice));
        QCOMPARE(r.status, 201);
        const Note created = Note::fromJson(r.json.toMap());
        QVERIFY(created.id > 0);
        QCOMPARE(created.title, QStringLiteral("Groceries"));
        QCOMPARE(created.color, std::optional<QString>(QStringLiteral("blue")));
        const QString path = "/notes/" + QString::number(created.id);

        // Bob neither sees nor touches Alice's note.
        r = m_server->request("GET", "/notes", {}, DevServer::auth(m_bob));
        QVERIFY(!field(r.json, "id").contains(QString::number(created.id)));
        // Another account's note gets the same 404 as a note that does not exist, so the answer
        // does not tell Bob that the id is in use.
        QCOMPARE(m_server->request("PUT", path, noteJson("stolen", ""), DevServer::auth(m_bob)).status, 404);
        QCOMPARE(m_server->request("DELETE", path, {}, DevServer::auth(m_bob)).status, 404);

        // Update keeps the id and the creation time; the body's id does not matter.
        QCborMap changed = created.copyWith({.title = QStringLiteral("Groceries!"), .isArchived = true}).toJson();
        changed.insert(QStringLiteral("id"), 999999);
        changed.insert(QStringLiteral("createdAt"), QStringLiteral("2000-01-01T00:00:00Z"));
        r = m_server->request("PUT", path, changed, DevServer::auth(m_alice));
        QCOMPARE(r.status, 200);
        const Note updated = Note::fromJson(r.json.toMap());
        QCOMPARE(updated.id, created.id);
        QCOMPARE(updated.title, QStringLiteral("Groceries!"));
        QVERIFY(updated.isArchived);
        QCOMPARE(updated.createdAt, created.createdAt);

        // Search in title and content, any letter case; limit.
        m_server->request("POST", "/notes", noteJson("Other", "nothing here"), DevServer::auth(m_alice));
        // The upper-case BREAD has to find "Milk and bread" in the content, since the title does
        // not hold the word. The note called "Other" matches neither way, so exactly one id comes
        // back.
        r = m_server->request("GET", "/notes?q=BREAD&limit=200", {}, DevServer::auth(m_alice));
        QCOMPARE(field(r.json, "id"), QStringList{QString::number(created.id)});
        // At least two of Alice's notes exist at this point, so a single result shows that the
        // limit was applied.
        r = m_server->request("GET", "/notes?limit=1", {}, DevServer::auth(m_alice));
        QCOMPARE(r.json.toArray().size(), 1);

        QCOMPARE(m_server->request("DELETE", path, {}, DevServer::auth(m_alice)).status, 204);
        QCOMPARE(m_server->request("DELETE", path, {}, DevServer::auth(m_alice)).status, 404);
        // An update to a deleted note is refused and does not bring the note back under its old
        // id.
        QCOMPARE(m_server->request("PUT", path, changed, DevServer::auth(m_alice)).status, 404);
    }

    // A create sent again with its key (its answer was lost) answers the note the first one made, also
    // after a restart; the key is the account's own, and another key makes another note.
    void createKeyAnswersTheNoteItMade()
    {
        const auto keyed = [](const DevServer::Account &account, const QByteArray &key) {
            HeaderList h = DevServer::auth(account);
            h.append({"Idempotency-Key", key});
            return h;
        };
        // The high limit keeps the list from being cut short, so its size can serve as the number
        // of notes the account has.
        const auto count = [&](const DevServer::Account &account) {
            return m_server->request("GET", "/notes?limit=1000", {}, DevServer::auth(account)).json.toArray().size();
        };
        const qsizetype aliceBefore = count(m_alice);
        const qsizetype bobBefore = count(m_bob);

        auto r = m_server->request("POST", "/notes", noteJson("Keyed", "first"), keyed(m_alice, "key-1"));
        QCOMPARE(r.status, 201);
        const qint64 made = Note::fromJson(r.json.toMap()).id;
        // The body differs on purpose. With a known key the server answers 200 instead of 201 and
        // returns the first note, still titled "Keyed", so the second body is not stored.
        r = m_server->request("POST", "/notes", noteJson("Keyed again", "second"), keyed(m_alice, "key-1"));
        QCOMPARE(r.status, 200);
        QCOMPARE(Note::fromJson(r.json.toMap()).id, made);
        QCOMPARE(Note::fromJson(r.json.toMap()).title, QStringLiteral("Keyed"));
        QCOMPARE(count(m_alice), aliceBefore + 1);

        // Both the key and Alice's token have to survive the restart: the next request signs in
        // with the old token and must still be matched to the first note.
        QVERIFY(m_server->restart());
        r = m_server->request("POST", "/notes", noteJson("Keyed", "first"), keyed(m_alice, "key-1"));
        QCOMPARE(Note::fromJson(r.json.toMap()).id, made);
        QCOMPARE(count(m_alice), aliceBefore + 1);

        r = m_server->request("POST", "/notes", noteJson("Keyed", "first"), keyed(m_bob, "key-1"));
        QCOMPARE(r.status, 201);
        QVERIFY(Note::fromJson(r.json.toMap()).id != made);
        QCOMPARE(count(m_bob), bobBefore + 1);
        // The body is the same as the first one and only the key differs. A note is recognised as
        // a repeat by its key, not by its content, so Alice now has two more notes than at the
        // start.
        r = m_server->request("POST", "/notes", noteJson("Keyed", "first"), keyed(m_alice, "key-2"));
        QCOMPARE(r.status, 201);
        QVERIFY(Note::fromJson(r.json.toMap()).id != made);
        QCOMPARE(count(m_alice), aliceBefore + 2);

        // A key of 201 bytes is refused outright with 400. The count stays at two more than
        // before, so no note is made without the key either.
        r = m_server->request("POST", "/notes", noteJson("Keyed", "first"), keyed(m_alice, QByteArray(201, 'k')));
        QCOMPARE(r.status, 400);
        QCOMPARE(count(m_alice), aliceBefore + 2);
    }

    // Qt Test calls this before badInput and then runs badInput once per row. Values are streamed
    // in column order and must have the column's type. A plain string literal becomes a QString,
    // which is why the method and body values are wrapped in QByteArray.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // A complete, valid note for the rows that must fail for another reason, such as a missing
        // token or a path id that is not a number.
        const QByteArray note = R"({"id":0,"title":"t","content":"c","createdAt":"2026-01-01T00:00:00Z","isArchived":false,"isTrashed":false,"isReminderSet":false,"isVoiceNote":false})";
        QTest::newRow("malformed json") << QByteArray("POST") << "/notes" << QByteArray("{\"title\":") << true << 400 << "malformed_json";
        QTest::newRow("array instead of object") << QByteArray("POST") << "/notes" << QByteArray("[]") << true << 400 << "expected_json_object";
        QTest::newRow("note without createdAt") << QByteArray("POST") << "/notes" << QByteArray(R"({"id":0,"title":"t"})") << true << 400 << "invalid_note";
        QTest::newRow("note with a numeric colour") << QByteArray("POST") << "/notes" << QByteArray(R"({"id":0,"createdAt":"2026-01-01T00:00:00Z","color":42})") << true << 400 << "invalid_note";
        QTest::newRow("login without password") << QByteArray("POST") << "/auth/token" << QByteArray(R"({"username":"alice","deviceId":"d"})") << false << 400 << "missing_field";
        // Five characters are too few for a password. The next row uses six and is refused for its
        // two-letter name instead, so each row meets a single rule.
        QTest::newRow("register with short password") << QByteArray("POST") << "/auth/register" << QByteArray(R"({"username":"dave","password":"12345","deviceId":"d","trackingAccepted":false})") << false << 400 << "weak_password";
        QTest::newRow("register with short name") << QByteArray("POST") << "/auth/register" << QByteArray(R"({"username":"da","password":"123456","deviceId":"d","trackingAccepted":false})") << false << 400 << "invalid_username";
        QTest::newRow("category name of wrong type") << QByteArray("POST") << "/categories" << QByteArray(R"({"id":"","name":5})") << true << 400 << "invalid_field";
        QTest::newRow("limit out of range") << QByteArray("GET") << "/notes?limit=0" << QByteArray() << true << 400 << "invalid_limit";
        QTest::newRow("unknown route") << QByteArray("GET") << "/nope" << QByteArray() << true << 404 << "not_found";
        QTest::newRow("unknown nested route") << QByteArray("GET") << "/notes/1/2" << QByteArray() << true << 404 << "not_found";
        QTest::newRow("wrong method") << QByteArray("PATCH") << "/notes" << QByteArray() << true << 405 << "method_not_allowed";
        QTest::newRow("no token") << QByteArray("POST") << "/notes" << note << false << 401 << "unauthorized";
        QTest::newRow("id not a number") << QByteArray("PUT") << "/notes/abc" << note << true << 404 << "not_found";
        // Three MiB of spaces is not valid JSON either, but the expected answer is 413 and not
        // malformed_json, so the size has to be judged before the body is parsed.
        QTest::newRow("oversized body") << QByteArray("POST") << "/notes" << QByteArray(3 * 1024 * 1024, ' ') << true << 413 << "payload_too_large";
        QTest::newRow("unknown assistant mode") << QByteArray("POST") << "/ai/rewrite" << QByteArray(R"({"content":"x","mode":"poem"})") << true << 400 << "unknown_mode";
    }

    // Sends one row's request and checks the status and error code together, since several rows
    // share a status. Alice's notes are counted on both sides of the request, so a refused request
    // that still stored a note would fail.
    void badInput()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, error);
        const int before = m_server->request("GET", "/notes", {}, DevServer::auth(m_alice)).json.toArray().size();
        // The body goes out as raw bytes because broken JSON cannot be built from a map.
        const auto r = m_server->requestRaw(method, path, body, "application/json",
                                            signedIn ? DevServer::auth(m_alice) : HeaderList{});
        QCOMPARE(r.status, status);
        QCOMPARE(r.errorCode(), error);
        QCOMPARE(m_server->request("GET", "/notes", {}, DevServer::auth(m_alice)).json.toArray().size(), before);
    }

    // Limits hold whatever a body claims to be, and an account image is a web address or nothing.
    void limitsAndImageAddresses()
    {
        // Everything but the size is in order: this is well-formed JSON with the required fields,
        // and its content is 3 MiB of the letter x. Only the size can therefore cause the refusal.
        const QByteArray big = QByteArray(R"({"id":0,"title":"big","createdAt":"2026-01-01T00:00:00Z","content":")")
                               + QByteArray(3 * 1024 * 1024, 'x') + QByteArray(R"("})");
        const int before = m_server->request("GET", "/notes", {}, DevServer::auth(m_alice)).json.toArray().size();
        // Uploads may be up to 5 MiB, so 3 MiB would pass there. Calling the body multipart must
        // not give the notes route that larger allowance.
        for (const QByteArray type : {QByteArray("multipart/form-data; boundary=x"), QByteArray("text/plain")}) {
            const auto r = m_server->requestRaw("POST", "/notes", big, type, DevServer::auth(m_alice));
            QCOMPARE(r.status, 413);
        }
        QCOMPARE(m_server->request("GET", "/notes", {}, DevServer::auth(m_alice)).json.toArray().size(), before);

        const struct { const char *url; int status; } cases[] = {
            {"javascript:alert(1)", 400},
            {"data:image/png;base64,AAAA", 400},
            {"file:///etc/passwd", 400},
            {"https:///no-host.png", 400},
            {"//example.org/a.png", 400},
            {"https://example.org/a.png", 200},
            {"http://127.0.0.1:8080/uploads/a.png", 200},
            {"", 200},
        };
        for (const auto &c : cases) {
            QCborMap body;
            body.insert(QStringLiteral("imageUrl"), QString::fromUtf8(c.url));
            for (const char *path : {"/auth/profile/image", "/auth/workspace/logo"}) {
                const auto r = m_server->request("POST", path, body, DevServer::auth(m_alice));
                // The message names the route, the address and the status received, because a
                // failure in this loop would otherwise not show which case it was.
                QVERIFY2(r.status == c.status, qPrintable(QStringLiteral("%1 %2: %3").arg(path, c.url).arg(r.status)));
            }
        }
    }

    // A token that is sent but unknown gives invalid_token, while a request without one gives
    // unauthorized. Both have status 401, so only the code tells a client which case it met.
    void badTokenIsRefused()
    {
        const auto r = m_server->request("GET", "/notes", {}, {{"Authorization", "Bearer not-a-token"}});
        QCOMPARE(r.status, 401);
        QCOMPARE(r.errorCode(), QStringLiteral("invalid_token"));
    }

    void categories()
    {
        auto r = m_server->request("GET", "/categories", {}, DevServer::auth(m_alice));
        QCOMPARE(r.status, 200);
        // No test has added a category before this, so "work" is one the server provides itself.
        QVERIFY(field(r.json, "id").contains(QStringLiteral("work")));

        r = m_server->request("POST", "/categories",
                              obj({{"id", QString()}, {"name", QStringLiteral("Recipes")}, {"icon", QStringLiteral("HOME")},
                                   {"color", QStringLiteral("#18FFFF")}}),
                              DevServer::auth(m_alice));
        QCOMPARE(r.status, 201);
        const QCborMap created = r.json.toMap();
        const QString id = created.value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        // The number of keys is checked as well, so an extra field in the reply fails the test.
        QCOMPARE(created.keys().size(), 4);
        QCOMPARE(created.value(QStringLiteral("icon")).toString(), QStringLiteral("home"));
        QCOMPARE(created.value(QStringLiteral("color")).toString(), QStringLiteral("#18ffff"));

        QVERIFY(field(m_server->request("GET", "/categories", {}, DevServer::auth(m_alice)).json, "id").contains(id));
        QVERIFY(!field(m_server->request("GET", "/categories", {}, DevServer::auth(m_bob)).json, "id").contains(id));
        // Bob's attempt must leave the category in place, which the 204 for Alice on the next line
        // confirms.
        QCOMPARE(m_server->request("DELETE", "/categories/" + id, {}, DevServer::auth(m_bob)).status, 404);
        QCOMPARE(m_server->request("DELETE", "/categories/" + id, {}, DevServer::auth(m_alice)).status, 204);
        QVERIFY(!field(m_server->request("GET", "/categories", {}, DevServer::auth(m_alice)).json, "id").contains(id));
    }

    void uploads()
    {
        // The length is passed explicitly, so exactly the eight bytes of the PNG signature are
        // taken. With the filler the file is 1008 bytes, and the download is compared with all of
        // them.
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += QByteArray(1000, '\x01');
        // The file name holds a path that climbs out of its directory. Neither its name nor its
        // dots may appear in the returned address, so the stored name must not be taken from the
        // client as sent.
        auto r = m_server->upload("/upload", png, "../../etc/passwd.png", DevServer::auth(m_alice));
        QCOMPARE(r.status, 201);
        const QString url = r.json.toMap().value(QStringLiteral("url")).toString();
        QVERIFY(url.startsWith(m_server->baseUrl() + "/uploads/"));
        QVERIFY(!url.contains(QStringLiteral("passwd")));
        QVERIFY(!url.contains(QStringLiteral("..")));
        // request takes a path, so the base address is cut from the front of the full one. No
        // token is sent here: an upload is read by its address alone.
        const auto download = m_server->request("GET", url.mid(m_server->baseUrl().size()));
        QCOMPARE(download.status, 200);
        QCOMPARE(download.body, png);

        // Exactly 5 MiB is accepted, one byte more is refused.
        QCOMPARE(m_server->upload("/upload", QByteArray(5 * 1024 * 1024, 'a'), "big.bin", DevServer::auth(m_alice)).status, 201);
        r = m_server->upload("/upload", QByteArray(5 * 1024 * 1024 + 1, 'a'), "big.bin", DevServer::auth(m_alice));
        QCOMPARE(r.status, 413);
        QCOMPARE(m_server->upload("/upload", "x", "a.txt", DevServer::auth(m_alice), "other").status, 400);
        QCOMPARE(m_server->upload("/upload", "x", "a.txt", {}).status, 401);
        QCOMPARE(m_server->request("GET", "/uploads/doesnotexist.png").status, 404);

        // Profile image and logo are remembered and come back at the next sign-in.
        QCOMPARE(m_server->request("POST", "/auth/profile/image", obj({{"imageUrl", url}}), DevServer::auth(m_bob)).status, 200);
        QCOMPARE(m_server->request("POST", "/auth/workspace/logo", obj({{"imageUrl", url}}), DevServer::auth(m_bob)).status, 200);
        // The value is valid but stands under the wrong key, so it is refused as a missing
        // imageUrl and the logo stored just before stays as it was.
        QCOMPARE(m_server->request("POST", "/auth/workspace/logo", obj({{"url", url}}), DevServer::auth(m_bob)).status, 400);
        const auto r2 = m_server->request("POST", "/auth/token",
                                          obj({{"username", QStringLiteral("bob")}, {"password", QStringLiteral("secret123")},
                                               {"deviceId", m_bob.deviceId}, {"deviceName", m_bob.deviceName}}));
        QCOMPARE(r2.json.toMap().value(QStringLiteral("profileImageUrl")).toString(), url);
        QCOMPARE(r2.json.toMap().value(QStringLiteral("workspaceLogoUrl")).toString(), url);
        // The sign-in above used Bob's known device, which replaced his token. Without storing the
        // new one, later requests as Bob would get 401. Using the same device id also keeps him at
        // one device, which administration() relies on.
        m_bob.token = r2.json.toMap().value(QStringLiteral("token")).toString();
    }

    void administration()
    {
        QCOMPARE(m_server->request("GET", "/admin/stats").status, 401);
        QCOMPARE(m_server->request("GET", "/admin/stats", {}, {{"X-Admin-Key", "wrong"}}).status, 401);
        // A valid user token is no substitute for the administration key.
        QCOMPARE(m_server->request("GET", "/admin/users", {}, DevServer::auth(m_alice)).status, 401);

        // The wording of the first note is meant to be flagged, and the three web addresses in the
        // second to be reported. The moderation list is checked for both below.
        m_server->request("POST", "/notes", noteJson("Win money", "Best casino deals here"), DevServer::auth(m_bob));
        m_server->request("POST", "/notes", noteJson("Links", "https://a.example https://b.example https://c.example"),
                          DevServer::auth(m_bob));
        auto r = m_server->request("GET", "/admin/stats", {}, m_server->admin());
        QCOMPARE(r.status, 200);
        const QCborMap stats = r.json.toMap();
        QVERIFY(stats.value(QStringLiteral("totalUsers")).toInteger() >= 2);
        QCOMPARE(stats.value(QStringLiteral("pendingUsers")).toInteger(), 0);
        QVERIFY(stats.value(QStringLiteral("serverUptimeHours")).isDouble());
        QVERIFY(stats.value(QStringLiteral("topUsers")).isArray());

        r = m_server->request("GET", "/admin/users", {}, m_server->admin());
        QVERIFY(field(r.json, "username").contains(QStringLiteral("bob")));
        for (const QCborValue &u : r.json.toArray())
            QVERIFY(u.toMap().value(QStringLiteral("isApproved")).isBool());

        r = m_server->request("GET", "/admin/users/" + m_bob.userNumber + "/devices", {}, m_server->admin());
        QCOMPARE(field(r.json, "deviceId"), QStringList{m_bob.deviceId});

        r = m_server->request("GET", "/admin/moderation", {}, m_server->admin());
        // The list is indexed by title so the two notes can be found whatever else it contains.
        // This works because their titles are used by no other note here; a repeated title would
        // keep just the last status.
        QHash<QString, QString> statusByTitle;
        for (const QCborValue &item : r.json.toArray())
            statusByTitle.insert(item.toMap().value(QStringLiteral("title")).toString(),
                                 item.toMap().value(QStringLiteral("status")).toString());
        QCOMPARE(statusByTitle.value("Win money"), QStringLiteral("flagged"));
        QCOMPARE(statusByTitle.value("Links"), QStringLiteral("reported"));
        QCOMPARE(r.json.toArray().first().toMap().value(QStringLiteral("status")).toString(), QStringLiteral("flagged"));
        // The first entry is taken as the flagged note, which holds because flagged entries were
        // just checked to lead the list. QCborValue::toString gives an empty string for a number,
        // so noteId has to arrive as text.
        const QString flaggedId = r.json.toArray().first().toMap().value(QStringLiteral("noteId")).toString();
        QCOMPARE(m_server->request("DELETE", "/admin/notes/" + flaggedId, {}, m_server->admin()).status, 204);
        QCOMPARE(m_server->request("DELETE", "/admin/notes/" + flaggedId, {}, m_server->admin()).status, 404);
        QVERIFY(!field(m_server->request("GET", "/notes", {}, DevServer::auth(m_bob)).json, "id").contains(flaggedId));

        // Removing a device from the administration view ends its token.
        auto extra = m_server->signIn("bob", "secret123", "TN-BOB-2", "Tablet");
        QCOMPARE(m_server->request("DELETE", "/admin/users/" + m_bob.userNumber + "/devices/TN-BOB-2", {}, m_server->admin()).status, 204);
        QCOMPARE(m_server->request("GET", "/notes", {}, DevServer::auth(extra)).status, 401);
        QCOMPARE(m_server->request("POST", "/admin/users/approve", obj({{"userNumber", QStringLiteral("999")}}), m_server->admin()).status, 404);
    }

    // On this server each key tried gets 403 and admin_disabled, including the one named like a
    // test key. The shared server answers a wrong key with 401, so a client can tell the two
    // situations apart.
    void administrationWithoutKeyRefuses()
    {
        DevServer server({.adminKey = QString()});
        QVERIFY(server.start());
        for (const QByteArray &key : {QByteArray(), QByteArray("anything"), QByteArray("test-admin-key")}) {
            const auto r = server.request("GET", "/admin/stats", {}, {{"X-Admin-Key", key}});
            QCOMPARE(r.status, 403);
            QCOMPARE(r.errorCode(), QStringLiteral("admin_disabled"));
        }
    }

    // The assistant's answers follow fixed rules, so most of them can be compared word for word. A
    // change to those rules has to be matched here.
    void assistant()
    {
        const auto h = DevServer::auth(m_alice);
        auto r = m_server->request("POST", "/ai/summarize",
                                   obj({{"content", QStringLiteral("First point. Second point! Third point? Fourth.")}}), h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("summary")).toString(), QStringLiteral("First point. Second point!"));

        // The title comes from the heading line without its "# " mark. The category must be one of
        // the names offered, returned with its non-ASCII letters intact.
        r = m_server->request("POST", "/ai/analyze",
                              obj({{"content", QStringLiteral("# Project kickoff\nMeeting with the client about the project deadline.")},
                                   {"availableCategories", QCborArray{QStringLiteral("Shopping"), QStringLiteral("İş")}}}), h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Project kickoff"));
        QCOMPARE(r.json.toMap().value(QStringLiteral("category")).toString(), QStringLiteral("İş"));

        // One sentence covers several repairs: the doubled space and the space before the point
        // go, both sentences get a capital, and the missing final point is added.
        r = m_server->request("POST", "/ai/rewrite", obj({{"content", QStringLiteral("hello  world .  this is it")}, {"mode", QStringLiteral("improve")}}), h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("rewrittenContent")).toString(), QStringLiteral("Hello world. This is it."));
        // Translation goes word by word. "Yarın" and "toplantı" are known and replaced, while
        // "var" is not and stays as typed.
        r = m_server->request("POST", "/ai/rewrite", obj({{"content", QStringLiteral("Yarın toplantı var")}, {"mode", QStringLiteral("translate")}}), h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("rewrittenContent")).toString(), QStringLiteral("Tomorrow meeting var"));
        r = m_server->request("POST", "/ai/rewrite", obj({{"content", QStringLiteral("please summarize: One. Two. Three.")}, {"mode", QStringLiteral("chat")}}), h);
        QVERIFY(r.json.toMap().value(QStringLiteral("rewrittenContent")).toString().startsWith(QStringLiteral("Summary: ")));
        // Other messages: a heading, a list, inline code and a code block; the message's own "%2" stays as typed.
        r = m_server->request("POST", "/ai/rewrite", obj({{"content", QStringLiteral("Plan the meeting %2 and `deadline`")}, {"mode", QStringLiteral("chat")}}), h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("rewrittenContent")).toString(),
                 QStringLiteral("### Plan the meeting %2 and `deadline`\n\nYou wrote 6 words. Here is a clearer version:\n\n"
                                "- **Words:** 6\n- **Key words:** `plan`, `meeting`, `deadline`\n- **Characters:** 34\n\n"
                                "```text\nPlan the meeting %2 and `deadline`\n```"));
        // Both the number 5 and the topic after the colon are taken from the message, and the
        // topic appears in lower case in the heading. Only the start is compared, up to the first
        // numbered idea.
        r = m_server->request("POST", "/ai/rewrite", obj({{"content", QStringLiteral("Generate 5 different creative ideas about this topic: Summer trip")}, {"mode", QStringLiteral("chat")}}), h);
        QVERIFY(r.json.toMap().value(QStringLiteral("rewrittenContent")).toString().startsWith(QStringLiteral("### 5 ideas about summer trip\n\n1. ")));

        const QCborArray names{QStringLiteral("Work"), QStringLiteral("Shopping"), QStringLiteral("Travel")};
        r = m_server->request("POST", "/ai/categorize", obj({{"content", QStringLiteral("buy milk and eggs")}, {"availableCategories", names}}), h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("categoryId")).toString(), QStringLiteral("Shopping"));
        r = m_server->request("POST", "/ai/categorize", obj({{"content", QStringLiteral("zzz")}, {"availableCategories", names}}), h);
        // isNull is false for a missing key, which reads as undefined, so the reply must contain
        // categoryId with an explicit null when nothing fits.
        QVERIFY(r.json.toMap().value(QStringLiteral("categoryId")).isNull());

        // The batch answer keeps the order and the ids of the request. Note 8 matches no category
        // but still gets an entry, with a null category, so two notes in give two results out.
        const QCborArray notes{obj({{"id", 7}, {"content", QStringLiteral("flight and hotel booked")}}),
                               obj({{"id", 8}, {"content", QStringLiteral("nothing to see")}})};
        r = m_server->request("POST", "/ai/categorize-batch", obj({{"notes", notes}, {"availableCategories", names}}), h);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.toArray().size(), 2);
        QCOMPARE(r.json.toArray().at(0).toMap().value(QStringLiteral("id")).toInteger(), 7);
        QCOMPARE(r.json.toArray().at(0).toMap().value(QStringLiteral("category")).toString(), QStringLiteral("Travel"));
        QVERIFY(r.json.toArray().at(1).toMap().value(QStringLiteral("category")).isNull());

        r = m_server->upload("/ai/transcribe", "remember to call the bank", "cmd.m4a", h);
        QCOMPARE(r.json.toMap().value(QStringLiteral("text")).toString(), QStringLiteral("remember to call the bank"));
        // The length is explicit because the data starts with a zero byte, which would end a plain
        // C string. The byte 0xff cannot occur in UTF-8, so this is not readable text, and the
        // reply must still carry some.
        r = m_server->upload("/ai/transcribe", QByteArray("\x00\x01\x02\xff", 4), "cmd.m4a", h);
        QVERIFY(!r.json.toMap().value(QStringLiteral("text")).toString().isEmpty());
    }

    void faultControls()
    {
        const auto h = DevServer::auth(m_alice);
        // The fault answers the next two matching requests with 503. The request for categories in
        // between gets its normal answer and does not use up the count, so the second notes
        // request still fails and the third succeeds.
        QVERIFY(m_server->injectFault("GET", "/notes", 503, 2));
        QCOMPARE(m_server->request("GET", "/notes", {}, h).status, 503);
        QCOMPARE(m_server->request("GET", "/categories", {}, h).status, 200);  // other routes unaffected
        QCOMPARE(m_server->request("GET", "/notes", {}, h).status, 503);
        QCOMPARE(m_server->request("GET", "/notes", {}, h).status, 200);  // count used up

        // Count 2: the client sends a request again once when a kept-alive connection drops.
        const int before = m_server->request("GET", "/notes", {}, h).json.toArray().size();
        QVERIFY(m_server->injectFault("POST", "/notes", 0, 2, 0, true));
        auto r = m_server->request("POST", "/notes", noteJson("a", "b"), h);
        // Status 0 means that no HTTP answer arrived, and the error text is then set. The count
        // below must be unchanged, so a dropped create has not stored its note.
        QCOMPARE(r.status, 0);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(m_server->request("GET", "/notes", {}, h).json.toArray().size(), before);

        // An empty method matches any method. With status 0 and no drop, the request is only held
        // back 150 ms and then answered normally, hence the 200 together with the elapsed time.
        QVERIFY(m_server->injectFault("", "/notes", 0, 1, 150));
        QElapsedTimer t;
        t.start();
        QCOMPARE(m_server->request("GET", "/notes", {}, h).status, 200);
        QVERIFY(t.elapsed() >= 150);

        // The path "*" matches every route and the count -1 does not run out, so this fault lasts
        // until it is cleared. clearFaults must still get through while it is active, and leaving
        // it set would break any later request to the shared server.
        QVERIFY(m_server->injectFault("", "*", 500, -1));
        QCOMPARE(m_server->request("GET", "/categories", {}, h).status, 500);
        QVERIFY(m_server->clearFaults());
        QCOMPARE(m_server->request("GET", "/categories", {}, h).status, 200);

        DevServer plain({.faultControls = false});
        QVERIFY(plain.start());
        // With the controls turned off, the route answers 404 like an unknown one.
        QCOMPARE(plain.request("POST", "/_test/faults", obj({{"path", QStringLiteral("*")}})).status, 404);
    }

    // Uses its own server, as it is stopped for a while. The account, its token and the note must
    // all outlast the stop, and the port must stay the same so that clients can reconnect to the
    // address they know.
    void restartKeepsPortAndData()
    {
        DevServer server;
        QVERIFY(server.start());
        const auto user = server.createUser("erin");
        QCOMPARE(server.request("POST", "/notes", noteJson("Kept", "across restarts"), DevServer::auth(user)).status, 201);
        const quint16 port = server.port();
        server.stop();
        // Status 0 confirms that nothing answers on the port any more, so the later success comes
        // from the new start.
        QCOMPARE(server.request("GET", "/notes", {}, DevServer::auth(user)).status, 0);
        QVERIFY(server.start());
        QCOMPARE(server.port(), port);
        const auto r = server.request("GET", "/notes", {}, DevServer::auth(user));
        QCOMPARE(r.status, 200);
        QCOMPARE(field(r.json, "title"), QStringList{"Kept"});
    }

    void demoData()
    {
        DevServer server({.extraArgs = {QStringLiteral("--demo")}});
        QVERIFY(server.start());
        const auto demo = server.signIn("demo", "demo1234", "TN-DEMO-TEST");
        QVERIFY(!demo.token.isEmpty());
        const auto r = server.request("GET", "/notes", {}, DevServer::auth(demo));
        QVERIFY(r.json.toArray().size() >= 24);
        int due = 0, coloured = 0, categorised = 0, overdue = 0, upcoming = 0, today = 0;
        QSet<QString> devices;
        // The time is read once, so that all notes are judged against the same instant.
        const DateTime now = DateTime::nowUtc();
        for (const QCborValue &v : r.json.toArray()) {
            const Note n = Note::fromJson(v.toMap());
            due += n.dueDate.has_value();
            coloured += n.color.has_value();
            categorised += n.categoryId.has_value();
            // A due note without a reminder counts in due but in neither of these. The conditional
            // picks which counter is raised.
            if (n.dueDate && n.isReminderSet)
                (n.dueDate->isBefore(now) ? overdue : upcoming) += 1;
            // A note counts as today's when it is less than 12 hours old, whatever the calendar
            // day, so a run just after midnight gives the same result. The span is 43,200,000,000
            // microseconds, too large for 32 bits, hence the LL.
            today += now.microsecondsSinceEpoch() - n.createdAt.microsecondsSinceEpoch() < 12LL * 3600 * 1000 * 1000;
            // A note without a device adds an empty string to the set. That entry counts towards
            // the four devices expected below, so three named ones are enough, and it is also
            // looked for by itself.
            devices.insert(n.deviceName.value_or(QString()));
        }
        // Every dashboard panel has something: reminders both ways, notes of today, several devices and
        // some notes without one.
        QVERIFY(due >= 5);
        QVERIFY(overdue >= 1);
        QVERIFY(upcoming >= 2);
        QVERIFY(today >= 2);
        QVERIFY(devices.size() >= 4);
        QVERIFY(devices.contains(QString()));
        QVERIFY(coloured >= 10);
        // Unlike the other figures, this one has no slack: each demo note must have a category.
        QCOMPARE(categorised, r.json.toArray().size());
    }

private:
    // Created in initTestCase and shared by the tests. restart() is called on this same object, so
    // the pointer stays valid throughout.
    std::unique_ptr<DevServer> m_server;
    DevServer::Account m_alice;
    // Its token is replaced in uploads(), so read it when a request is made instead of keeping a
    // copy across tests.
    DevServer::Account m_bob;
};

// The guiless main creates a QCoreApplication, which provides the event loop for networking
// without needing a display. The moc output is included below because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServer)
#include "test_devserver.moc"
