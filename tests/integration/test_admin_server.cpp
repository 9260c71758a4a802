// The stand-in server's administration side: wrong keys slow the next key checks down without holding up
// other requests, and the demo data give the administration view accounts, devices and every moderation
// status.
#include "dev_server.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTest>

using namespace tavrix::test;

namespace {

QString field(const QCborValue &item, const char *key) { return item.toMap().value(QLatin1String(key)).toString(); }

} // namespace

class TestAdminServer : public QObject
{
    Q_OBJECT

private slots:
    void wrongKeysAreSlowedDown()
    {
        constexpr int kDelayMs = 1000;
        DevServer server({.extraArgs = {QStringLiteral("--admin-retry-delay-ms"), QString::number(kDelayMs)}});
        QVERIFY(server.start());

        // A wrong key is told apart neither from a missing one nor by its text.
        const auto missing = server.request("GET", QStringLiteral("/admin/stats"));
        const auto wrong = server.request("GET", QStringLiteral("/admin/stats"), {}, {{"X-Admin-Key", "guess-1"}});
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.body, missing.body);
        QVERIFY(!wrong.body.contains("key"));

        // The next check waits; meanwhile other requests are answered.
        QNetworkAccessManager nam;
        QNetworkRequest held(QUrl(server.baseUrl() + QStringLiteral("/admin/stats")));
        held.setRawHeader("X-Admin-Key", "guess-2");
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *second = nam.get(held);
        QNetworkReply *other = nam.get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/"))));
        QTRY_VERIFY_WITH_TIMEOUT(other->isFinished(), 10000);
        QCOMPARE(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(!second->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), 10000);
        QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        // At least the first wait (lower bound only: a loaded machine only makes it longer).
        QVERIFY(clock.elapsed() >= kDelayMs - 200);

        // After two wrong keys in a row the right key waits twice as long, and is then accepted.
        clock.restart();
        const auto right = server.request("GET", QStringLiteral("/admin/stats"), {}, server.admin());
        QCOMPARE(right.status, 200);
        QVERIFY(clock.elapsed() >= 2 * kDelayMs - 300);
    }

    void demoDataForAdministration()
    {
        DevServer server({.extraArgs = {QStringLiteral("--demo")}});
        QVERIFY(server.start());

        const auto users = server.request("GET", QStringLiteral("/admin/users"), {}, server.admin()).json.toArray();
        int approved = 0, pending = 0;
        QString pendingName, pendingNumber, withDevices;
        for (const QCborValue &u : users) {
            const bool ok = u.toMap().value(QStringLiteral("isApproved")).toBool();
            (ok ? approved : pending) += 1;
            const auto devices = server.request("GET", QStringLiteral("/admin/users/") + field(u, "userNumber")
                                                           + QStringLiteral("/devices"), {}, server.admin()).json.toArray();
            if (!ok && !devices.isEmpty()) {
                pendingName = field(u, "username");
                pendingNumber = field(u, "userNumber");
            }
            if (ok && devices.size() >= 2 && u.toMap().value(QStringLiteral("noteCount")).toInteger() > 0) {
                withDevices = field(u, "username");
                for (const QCborValue &d : devices) {
                    QVERIFY(!field(d, "deviceName").isEmpty());
                    QVERIFY(!field(d, "lastUsedAt").isEmpty());
                }
            }
        }
        QVERIFY(approved >= 3);
        QVERIFY(pending >= 2);
        QVERIFY(!pendingName.isEmpty());
        QVERIFY(!withDevices.isEmpty());

        const auto items = server.request("GET", QStringLiteral("/admin/moderation"), {}, server.admin()).json.toArray();
        QSet<QString> statuses;
        for (const QCborValue &item : items)
            statuses.insert(field(item, "status"));
        QCOMPARE(statuses, (QSet<QString>{"flagged", "reported", "pending", "normal"}));

        const auto stats = server.request("GET", QStringLiteral("/admin/stats"), {}, server.admin()).json.toMap();
        QVERIFY(stats.value(QStringLiteral("pendingUsers")).toInteger() >= 2);
        QVERIFY(stats.value(QStringLiteral("todayActiveUsers")).toInteger() >= 1);

        // A pending demo account signs in (with the demo password) once approved.
        QVERIFY(server.signIn(pendingName, QStringLiteral("demo1234"), QStringLiteral("TN-APPROVE-TEST")).token.isEmpty());
        QCOMPARE(server.request("POST", QStringLiteral("/admin/users/approve"),
                                QCborMap{{QStringLiteral("userNumber"), pendingNumber}}, server.admin()).status, 200);
        QVERIFY(!server.signIn(pendingName, QStringLiteral("demo1234"), QStringLiteral("TN-APPROVE-TEST")).token.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAdminServer)
#include "test_admin_server.moc"
