// The REST client against the stand-in notes server over loopback.
#include "models/note_category.h"
#include "services/api_service.h"

#include "../unit/test_api_http_stub.h"
#include "dev_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// Leaves the id at its default, since the server assigns one; notesRoundTrip reads it from the
// answer and checks that it is above zero.
Note draft(const QString &title, const QString &content)
{
    Note n;
    n.title = title;
    n.content = content;
    n.createdAt = DateTime::nowUtc();
    return n;
}

} // namespace

// One server and one account serve the whole run, and what a test leaves on them is still there
// for the next, so checks on shared lists use lower bounds or look for one id. Each test makes its
// own ApiService, so token, device and status start fresh.
class TestApiServer : public QObject
{
    Q_OBJECT

private:
    DevServer server;
    DevServer::Account alice;

    // Sends no login: it hands the client the token that DevServer already obtained, together with
    // the device that token was issued for.
    void signIn(ApiService &api, const DevServer::Account &account)
    {
        api.setBaseUrl(server.baseUrl());
        api.setToken(account.token);
        api.setDevice(account.deviceId, account.deviceName);
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test functions, so they can rely on a running
    // server and a valid token for alice.
    void initTestCase()
    {
        QVERIFY(server.start());
        alice = server.createUser(QStringLiteral("alice"));
        QVERIFY(!alice.token.isEmpty());
    }

    void signInAndRegister()
    {
        ApiService api;
        api.setBaseUrl(server.baseUrl());
        api.setToken(QStringLiteral("stale-token"));  // must not be sent with the sign-in
        const TokenResponse t = await(api.login({QStringLiteral("alice"), QStringLiteral("secret123"),
                                                 QStringLiteral("dev-login"), QStringLiteral("Login PC")}));
        QVERIFY(!t.token.isEmpty());
        QCOMPARE(t.userNumber, alice.userNumber);

        // failureOf gives an empty result when the call succeeds. QVERIFY then leaves the
        // function, so the dereferences below are reached only with a failure in hand.
        const auto refused = failureOf(api.login({QStringLiteral("alice"), QStringLiteral("wrong-pw"),
                                                  QStringLiteral("dev-login"), QStringLiteral("Login PC")}));
        QVERIFY(refused);
        QCOMPARE(refused->statusCode(), std::optional<int>(401));
        QVERIFY(refused->message().startsWith(QStringLiteral("HTTP POST /auth/token failed (401) - {")));
        QVERIFY(refused->message().contains(QStringLiteral("error: invalid_credentials")));
        QVERIFY(!refused->message().contains(QStringLiteral("wrong-pw")));

        const RegisterResponse reg = await(api.registerUser(
            {QStringLiteral("bob"), QStringLiteral("secret123"), QStringLiteral("dev-bob"), true}));
        QVERIFY(!reg.userNumber.isEmpty());
        // The password is right this time, so the refusal is 403 for an account awaiting approval,
        // not the 401 of wrong credentials.
        const auto pending = failureOf(api.login({QStringLiteral("bob"), QStringLiteral("secret123"),
                                                  QStringLiteral("dev-bob"), QStringLiteral("Bob PC")}));
        QVERIFY(pending);
        QCOMPARE(pending->statusCode(), std::optional<int>(403));
        QCOMPARE(pending->httpFailure()->body()->toMap().value(QStringLiteral("error")).toString(),
                 QStringLiteral("pending_approval"));
    }

    void notesRoundTrip()
    {
        ApiService api;
        signIn(api, alice);
        // Attached before the first request, so the count at the end covers the add and the update
        // as well as the listings.
        const QSignalSpy spy(&api, &ApiService::statusChanged);

        const auto created = await(api.addNote(draft(QStringLiteral("Groceries"), QStringLiteral("milk and tea"))));
        QVERIFY(created);
        QVERIFY(created->id > 0);
        QCOMPARE(api.status(), ApiStatus::connecting);  // only a listing changes reachability

        // The copy keeps the server's id, which is how the update finds its note.
        Note changed = *created;
        changed.content = QStringLiteral("milk, tea and bread");
        const auto updated = await(api.updateNote(changed));
        QVERIFY(updated);
        QCOMPARE(updated->content, changed.content);

        // Only the update put "bread" into the note, so this hit also proves that the change was
        // stored. The spaces around the word must not count as part of the search.
        const QList<Note> found = await(api.getNotes(QStringLiteral("  bread  ")));
        QCOMPARE(api.status(), ApiStatus::online);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).id, created->id);
        QVERIFY(await(api.getNotes(QStringLiteral("nothing-like-this"))).isEmpty());
        // Two listings succeeded, but only the first moved the status, from connecting to online;
        // the second left it as it was and emitted nothing.
        QCOMPARE(spy.count(), 1);

        QCOMPARE(await(api.deleteNote(created->id)), true);
        const auto gone = failureOf(api.deleteNote(created->id));
        QVERIFY(gone);
        QCOMPARE(gone->statusCode(), std::optional<int>(404));
        QCOMPARE(gone->kind(), std::optional<ApiFailureKind>(ApiFailureKind::badResponse));
        QCOMPARE(gone->message(), QStringLiteral("HTTP DELETE /notes/%1 failed (404) - {error: not_found}").arg(created->id));
    }

    void categoriesAndDevices()
    {
        ApiService api;
        signIn(api, alice);
        NoteCategory c;
        c.name = QStringLiteral("Garden");
        const QCborMap made = await(api.createCategory(c.toJson()));
        const NoteCategory back = NoteCategory::fromJson(made);
        QCOMPARE(back.name, QStringLiteral("Garden"));
        QVERIFY(!back.id.isEmpty());
        const QCborArray all = await(api.getCategories());
        // Searches for the new id instead of comparing the whole list, so other categories of the
        // account do not matter.
        QVERIFY(std::any_of(all.begin(), all.end(), [&](const QCborValue &v) {
            return v.toMap().value(QStringLiteral("id")).toString() == back.id;
        }));
        await(api.deleteCategory(back.id));

        const QCborArray devices = await(api.getDevices());
        QVERIFY(!devices.isEmpty());
        QVERIFY(devices.at(0).toMap().value(QStringLiteral("deviceId")).isString());
    }

    void withoutTokenIsRefused()
    {
        ApiService api;
        api.setBaseUrl(server.baseUrl());
        const auto e = failureOf(api.getDevices());
        QVERIFY(e);
        QCOMPARE(e->statusCode(), std::optional<int>(401));
        // The operation is the client's method name, while the message of a failure names the HTTP
        // method and path.
        QCOMPARE(e->operation(), QStringLiteral("getDevices"));
    }

    void administrationWhileSignedIn()
    {
        ApiService api;
        signIn(api, alice);  // identity headers must not travel with the administrator key
        const AdminStats stats = await(api.getAdminStats(server.adminKey()));
        QVERIFY(stats.totalUsers >= 1);
        const QList<AdminUserListItem> users = await(api.getAdminUsers(server.adminKey()));
        QVERIFY(std::any_of(users.begin(), users.end(), [&](const AdminUserListItem &u) { return u.userNumber == alice.userNumber; }));

        // Adding a suffix to the real key guarantees a different one.
        const auto refused = failureOf(api.getAdminStats(server.adminKey() + QStringLiteral("-wrong")));
        QVERIFY(refused);
        QCOMPARE(refused->statusCode(), std::optional<int>(401));
        QCOMPARE(refused->message(), QStringLiteral("HTTP GET /admin/stats failed (401) - {error: unauthorized}"));
    }

    // A device id with reserved characters reaches the device route as one segment.
    void reservedCharactersInAdministrationPath_data()
    {
        QTest::addColumn<QString>("deviceId");
        // Unescaped, the question mark would start the query and the path would end at "desk".
        QTest::newRow("question mark") << QStringLiteral("desk?x=1");
        // Unescaped, the hash would start a fragment, and the bare percent sign is no valid
        // escape.
        QTest::newRow("hash and percent") << QStringLiteral("desk#2 100%");
        QTest::newRow("slash") << QStringLiteral("desk/3");
    }
    void reservedCharactersInAdministrationPath()
    {
        QFETCH(QString, deviceId);
        // Signing in under the new id is what adds the device to alice's list.
        const DevServer::Account second = server.signIn(QStringLiteral("alice"), QStringLiteral("secret123"), deviceId);
        QVERIFY(!second.token.isEmpty());
        ApiService api;
        api.setBaseUrl(server.baseUrl());
        // Asks the server again on each call, so the same check serves before and after the
        // deletion.
        auto listed = [&] {
            const QCborArray devices = await(api.getAdminUserDevices(server.adminKey(), alice.userNumber));
            return std::any_of(devices.begin(), devices.end(), [&](const QCborValue &v) {
                return v.toMap().value(QStringLiteral("deviceId")).toString() == deviceId;
            });
        };
        // Without this the last check would also pass for a device that was never listed.
        QVERIFY(listed());
        // The expected failure applies to the next check, and Abort ends the row there, so
        // "desk/3" stays on the account. "slash" must match the row name in the data function.
        if (deviceId.contains(QLatin1Char('/')))
            QEXPECT_FAIL("slash", "the stand-in server decodes %2F before splitting the path", Abort);
        QVERIFY(!failureOf(api.deleteAdminUserDevice(server.adminKey(), alice.userNumber, deviceId)));
        QVERIFY(!listed());
    }
};

QTEST_GUILESS_MAIN(TestApiServer)
#include "test_api_server.moc"
