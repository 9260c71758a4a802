/*
 * Checks how the record types read JSON objects and, for the registration request, write them.
 * Each test parses literal text with obj, passes the map to a fromJson and compares the fields, or
 * runs the call through errorOf to see that it is refused. The readers differ in strictness: some
 * missing fields get defaults, some wrong types raise RecordError, and the moderation item turns
 * numbers into text. The tests share no state, so they can run in any order.
 */
#include "models/admin_records.h"
#include "models/auth_records.h"
#include "models/json_read.h"
#include "models/record_error.h"

#include <QTest>

using namespace tavrix;

namespace {

// The text must hold a JSON object: toMap gives an empty map for other values, and a test would
// then see defaults instead of its input.
QCborMap obj(const QByteArray &text) { return json::parse(text).toMap(); }

// Gives the RecordError's text, or an empty string when nothing was thrown. Other exception types
// are not caught, so they fail the test rather than pass as a refusal.
template<typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const RecordError &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestApiRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenResponse()
    {
        // Covers a fraction of six digits, a username left out and an image given as null; the
        // last two both read as none.
        const TokenResponse t = TokenResponse::fromJson(
            obj(R"({"token":"tk","expiresAtUtc":"2027-05-01T12:00:00.123456Z","userNumber":"12","profileImageUrl":null})"));
        QCOMPARE(t.token, QStringLiteral("tk"));
        QCOMPARE(t.userNumber, QStringLiteral("12"));
        QVERIFY(!t.username);
        QVERIFY(!t.profileImageUrl);

        // Only the expiry is required here: a missing token or user number becomes an empty
        // string.
        const TokenResponse bare = TokenResponse::fromJson(obj(R"({"expiresAtUtc":"2027-05-01T12:00:00Z"})"));
        QCOMPARE(bare.token, QString());
        QCOMPARE(bare.userNumber, QString());
    }

    void tokenResponseRefusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("expiry missing") << QByteArray(R"({"token":"t"})");
        QTest::newRow("expiry null") << QByteArray(R"({"expiresAtUtc":null})");
        QTest::newRow("expiry number") << QByteArray(R"({"expiresAtUtc":5})");
        QTest::newRow("expiry unparsable") << QByteArray(R"({"expiresAtUtc":"tomorrow"})");
        // This row and the next carry a valid expiry, so only the field with the wrong type can
        // cause the refusal.
        QTest::newRow("token number") << QByteArray(R"({"token":1,"expiresAtUtc":"2027-01-01T00:00:00Z"})");
        QTest::newRow("username list") << QByteArray(R"({"username":[],"expiresAtUtc":"2027-01-01T00:00:00Z"})");
    }
    void tokenResponseRefusals()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!errorOf([&] { TokenResponse::fromJson(obj(json)); }).isEmpty());
    }

    void registerRecords()
    {
        QCOMPARE(RegisterResponse::fromJson(obj(R"({"userNumber":"5","message":"ok"})")).userNumber, QStringLiteral("5"));
        // Unlike the token reply, this one has no required field, but a message of the wrong type
        // is still refused.
        QCOMPARE(RegisterResponse::fromJson(obj("{}")).userNumber, QString());
        QVERIFY(!errorOf([] { RegisterResponse::fromJson(obj(R"({"message":3})")); }).isEmpty());
        const RegisterRequest r{QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("d"), false};
        // Compares exact bytes, so the key order is fixed too, and a false flag must be written
        // rather than left out.
        QCOMPARE(json::write(r.toJson()), QByteArray(R"({"username":"u","password":"p","deviceId":"d","trackingAccepted":false})"));
    }

    void adminStats()
    {
        // A null count reads as 0, a whole number is accepted for the fractional uptime, and an
        // empty entry in topUsers still counts as an entry with default fields.
        const AdminStats s = AdminStats::fromJson(obj(
            R"({"totalUsers":4,"pendingUsers":null,"serverUptimeHours":5,"topUsers":[{"username":"a","noteCount":9},{}]})"));
        QCOMPARE(s.totalUsers, 4);
        QCOMPARE(s.pendingUsers, 0);
        QCOMPARE(s.serverUptimeHours, 5.0);
        QCOMPARE(s.topUsers.size(), 2);
        QCOMPARE(s.topUsers.at(0).noteCount, 9);
        QCOMPARE(s.topUsers.at(1).username, QString());
        QCOMPARE(AdminStats::fromJson(obj(R"({"serverUptimeHours":2.5})")).serverUptimeHours, 2.5);
        // Every field may be missing; an empty object equals a default-constructed record.
        QCOMPARE(AdminStats::fromJson(obj("{}")), AdminStats{});
    }

    void adminRefusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("record");  // 0 stats, 1 user, 2 moderation
        QTest::newRow("stats integer as text") << QByteArray(R"({"totalNotes":"3"})") << 0;
        QTest::newRow("stats uptime as text") << QByteArray(R"({"serverUptimeHours":"5"})") << 0;
        QTest::newRow("stats topUsers object") << QByteArray(R"({"topUsers":{}})") << 0;
        // The list itself is valid here and its element is not, so elements must be checked one by
        // one.
        QTest::newRow("stats topUsers element") << QByteArray(R"({"topUsers":[1]})") << 0;
        QTest::newRow("user approved as text") << QByteArray(R"({"isApproved":"yes"})") << 1;
        QTest::newRow("user bad date") << QByteArray(R"({"createdAt":"soon"})") << 1;
        QTest::newRow("moderation bad date") << QByteArray(R"({"createdAt":"31/12/2026"})") << 2;
    }
    void adminRefusals()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, record);
        // The number from the data row picks the reader, since the three have unrelated types.
        // Just the presence of a message is checked, not its wording.
        const QString error = errorOf([&] {
            if (record == 0)
                AdminStats::fromJson(obj(json));
            else if (record == 1)
                AdminUserListItem::fromJson(obj(json));
            else
                ModerationItem::fromJson(obj(json));
        });
        QVERIFY(!error.isEmpty());
    }

    void listItems()
    {
        // Taken before parsing, because a user without createdAt gets the current local time: the
        // value must be local and not earlier than this moment.
        const DateTime before = DateTime::nowLocal();
        const AdminUserListItem u = AdminUserListItem::fromJson(obj(R"({"userNumber":"7","noteCount":3.0})"));
        QCOMPARE(u.userNumber, QStringLiteral("7"));
        QCOMPARE(u.noteCount, 3);
        QCOMPARE(u.isApproved, false);
        QVERIFY(!u.createdAt.isUtc());
        QVERIFY(!u.createdAt.isBefore(before));

        // Numeric ids and even a boolean preview become text here, whereas TokenResponse refuses a
        // numeric token. A null title reads as empty and a missing status as "normal".
        const ModerationItem m = ModerationItem::fromJson(
            obj(R"({"noteId":15,"userNumber":1001,"title":null,"contentPreview":true,"createdAt":"2026-02-03T04:05:06Z"})"));
        QCOMPARE(m.noteId, QStringLiteral("15"));
        QCOMPARE(m.userNumber, QStringLiteral("1001"));
        QCOMPARE(m.title, QString());
        QCOMPARE(m.contentPreview, QStringLiteral("true"));
        QCOMPARE(m.status, QStringLiteral("normal"));
        QCOMPARE(m.createdAt, *DateTime::parse(QStringLiteral("2026-02-03T04:05:06Z")));
    }
};

// Runs the slots without a GUI. The moc include is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_GUILESS_MAIN(TestApiRecords)
#include "test_api_records.moc"
