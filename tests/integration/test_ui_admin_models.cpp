// The administration view models over the stand-in server, without a window: the key test, the statistics
// kept across a failed reload, the devices dialog's failure and the notices' texts.
#include "services/api_service.h"
#include "ui/admin/admin_models.h"
#include "ui/admin/admin_session.h"

#include "../unit/test_api_http_stub.h"
#include "dev_server.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The last notice's text.
QString lastNotice(const QSignalSpy &spy) { return spy.isEmpty() ? QString() : spy.last().at(0).toString(); }

} // namespace

class TestAdminModels : public QObject
{
    Q_OBJECT

    DevServer m_server;
    ApiService m_api;

    // A session that holds the server's key.
    std::unique_ptr<AdminSession> acceptedSession()
    {
        auto session = std::make_unique<AdminSession>();
        session->setApi(&m_api);
        if (!run(session->submitNow(m_server.adminKey())))
            return nullptr;
        return session;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_api.setBaseUrl(m_server.baseUrl());
    }

    void keyIsTestedAsTyped()
    {
        AdminSession session;
        session.setApi(&m_api);
        QSignalSpy refused(&session, &AdminSession::refused);

        // Empty: nothing is asked.
        QVERIFY(!run(session.submitNow(QString())));
        QVERIFY(refused.isEmpty());
        QVERIFY(!session.checking());

        QVERIFY(!run(session.submitNow(m_server.adminKey() + QStringLiteral("x"))));
        QCOMPARE(refused.size(), 1);
        QVERIFY(!session.keyAccepted());
        QVERIFY(session.adminKey().isEmpty());

        QVERIFY(run(session.submitNow(m_server.adminKey())));
        QVERIFY(session.keyAccepted());
        QCOMPARE(session.adminKey(), m_server.adminKey());
        QCOMPARE(refused.size(), 1);

        session.clear();
        QVERIFY(!session.keyAccepted());
        QVERIFY(session.adminKey().isEmpty());
    }

    // Blanks around the key are part of it: sent and kept as typed (the wire is checked on a stub, as an
    // HTTP server drops blanks around header values).
    void keyKeepsItsBlanks()
    {
        HttpStub stub;
        ApiService api;
        api.setBaseUrl(stub.baseUrl());
        AdminSession session;
        session.setApi(&api);
        QVERIFY(run(session.submitNow(QStringLiteral("  k e y "))));
        QCOMPARE(stub.last().header("X-Admin-Key"), QByteArray("  k e y "));
        QCOMPARE(session.adminKey(), QStringLiteral("  k e y "));

        AdminUsersModel users;
        users.setSession(&session);
        stub.enqueueJson("[]");
        run(users.loadNow());
        QCOMPARE(stub.last().header("X-Admin-Key"), QByteArray("  k e y "));
    }

    // A server that cannot be reached is refused like a wrong key.
    void unreachableServerIsRefused()
    {
        ApiService offline;
        offline.setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        AdminSession session;
        session.setApi(&offline);
        QSignalSpy refused(&session, &AdminSession::refused);
        QVERIFY(!run(session.submitNow(m_server.adminKey())));
        QCOMPARE(refused.size(), 1);
        QVERIFY(!session.keyAccepted());
    }

    // No statistics ever: nothing to show and a notice; later a failed reload keeps the figures shown.
    void statisticsSurviveAFailedReload()
    {
        auto session = acceptedSession();
        QVERIFY(session);
        AdminStatsModel stats;
        stats.setSession(session.get());
        QSignalSpy notices(&stats, &AdminScreenModel::notice);
        QVERIFY(stats.isLoading());  // a spinner until the first load ends

        m_server.stop();
        run(stats.loadNow());
        QVERIFY(!stats.isLoading());
        QVERIFY(!stats.hasStats());
        QVERIFY(stats.tiles().isEmpty());
        QVERIFY(lastNotice(notices).startsWith(QStringLiteral("İstatistikler yüklenemedi: ApiException(getAdminStats): ")));

        QVERIFY(m_server.start());
        m_server.createUser(QStringLiteral("stat-user"));
        run(stats.loadNow());
        QVERIFY(stats.hasStats());
        const QVariantList tiles = stats.tiles();
        QCOMPARE(tiles.size(), 4);
        QStringList labels;
        for (const QVariant &t : tiles)
            labels << t.toMap().value(QStringLiteral("label")).toString();
        QCOMPARE(labels, (QStringList{"TOPLAM KULLANICI", "ONAY BEKLEYEN", "TOPLAM NOT", "BUGÜN AKTİF"}));
        QCOMPARE(tiles.at(0).toMap().value(QStringLiteral("value")).toString(),
                 QString::number(stats.stats()->totalUsers));
        QVERIFY(stats.stats()->totalUsers >= 1);
        const QString uptime = stats.uptimeText();
        QVERIFY(uptime.contains(QLatin1Char('.')) && uptime.section(QLatin1Char('.'), 1).size() == 1);

        const int before = notices.size();
        m_server.stop();
        run(stats.loadNow());
        QCOMPARE(notices.size(), before + 1);
        QVERIFY(lastNotice(notices).startsWith(QStringLiteral("İstatistikler yüklenemedi: ")));
        QVERIFY(stats.hasStats());
        QCOMPARE(stats.tiles(), tiles);
        QVERIFY(m_server.start());
    }

    // The devices dialog closes on a failed load (failed) and keeps its list on a failed removal.
    void devicesDialogFailures()
    {
        auto session = acceptedSession();
        QVERIFY(session);
        const auto owner = m_server.createUser(QStringLiteral("device-owner"));
        QVERIFY(!owner.token.isEmpty());

        AdminDevicesModel devices;
        devices.setSession(session.get());
        devices.setUserNumber(owner.userNumber);
        QSignalSpy failed(&devices, &AdminDevicesModel::failed);
        run(devices.loadNow());
        QCOMPARE(devices.count(), 1);
        QCOMPARE(devices.devices().first().toMap().value(QStringLiteral("deviceId")).toString(), owner.deviceId);

        // Removing a device that is already gone: nothing shown, the list stays.
        QVERIFY(!run(devices.removeNow(QStringLiteral("TN-NOT-THERE"))));
        QVERIFY(failed.isEmpty());
        QCOMPARE(devices.count(), 1);

        AdminDevicesModel unknown;
        unknown.setSession(session.get());
        unknown.setUserNumber(QStringLiteral("no-such-user"));
        QSignalSpy unknownFailed(&unknown, &AdminDevicesModel::failed);
        run(unknown.loadNow());
        QCOMPARE(unknownFailed.size(), 1);
        QVERIFY(unknownFailed.first().at(0).toString().startsWith(QStringLiteral("Hata: ApiException(getAdminUserDevices): ")));
    }

    // A screen closed while its request runs is left alone when the answer comes.
    void modelGoneBeforeTheAnswer()
    {
        auto session = acceptedSession();
        QVERIFY(session);
        QVERIFY(m_server.injectFault("GET", QStringLiteral("/admin/users"), 0, 1, 300));
        auto users = std::make_unique<AdminUsersModel>();
        users->setSession(session.get());
        auto task = users->loadNow();
        users.reset();
        run(std::move(task));
    }
};

QTEST_GUILESS_MAIN(TestAdminModels)
#include "test_ui_admin_models.moc"
