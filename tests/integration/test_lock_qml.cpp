// The app lock's password prompt in the running application: switching the lock on over the home shell,
// and opening the lock screen, with the computer password checked by PAM (a service made for the test)
// and the switch kept in the credential store.
#include "app_context.h"
#include "dev_server.h"
#include "l10n/app_strings.h"
#include "pam_fixture.h"
#include "platform/run_config.h"
#include "platform/secure_store_session.h"
#include "screen_tests.h"
#include "state/security_controller.h"
#include "test_support.h"

#include <QMetaProperty>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using test::findShown;

namespace {

// Every message of the run, to show that no password reaches the log.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QString enumKey(const QObject *object, const char *property)
{
    const QMetaProperty p = object->metaObject()->property(object->metaObject()->indexOfProperty(property));
    return QString::fromLatin1(p.enumerator().valueToKey(p.read(object).toInt()));
}

} // namespace

class TestLockQml : public QObject
{
    Q_OBJECT

    test::DevServer m_server{test::DevServer::Options{.autoApprove = true}};
    test::TempProfile m_profile;
    test::PamFixture m_pam;
    QQuickWindow *m_window = nullptr;

    QQuickItem *shown(const QString &name) const
    {
        return findShown(test::windowRoot(m_window), name);
    }
    // The prompt's password field, once it is shown and has the keyboard.
    QQuickItem *promptField() const
    {
        QQuickItem *field = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            field = shown(QStringLiteral("promptPasswordField"));
            return field && field->hasActiveFocus() && field->isEnabled();
        }, 5000);
        return ready ? field : nullptr;
    }
    // Types as a keyboard would, any character included.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            const auto code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, m_window, code, QString(c), Qt::NoModifier);
        }
    }
    void press(QQuickItem *button) { QMetaObject::invokeMethod(button, "clicked"); }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        g_previousHandler = qInstallMessageHandler(keepMessage);
        QVERIFY(m_server.start());
        RunConfig::setProfile(QStringLiteral("lock-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        RunConfig::setServerOverride(m_server.baseUrl());
        AppContext::useSystemAuthenticator(std::make_shared<LinuxSystemAuth>(m_pam.config()));
    }

    void switchOnThenUnlockWithThePassword()
    {
        const QString right = QString::fromUtf8(test::kPamPassword);
        QVERIFY(!m_server.createUser(QStringLiteral("locky")).token.isEmpty());
        QQmlApplicationEngine app;
        m_window = test::openMainWindow(app);
        QVERIFY(m_window);

        AppContext *context = AppContext::instance();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")), 10000);
        context->auth()->requestLogin(QStringLiteral("locky"), QStringLiteral("secret123"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homePage")), 10000);
        SecurityController *security = context->security();
        QTRY_VERIFY(security->isReady());
        QVERIFY(security->biometricAvailable());
        QVERIFY(!security->biometricEnabled());

        // Switching the lock on asks for the password over the home shell; a wrong one is told, and the
        // prompt stays for the next.
        QSignalSpy toggled(security, &SecurityController::toggleFinished);
        security->requestToggle(true, S::of().biometricReason());
        QQuickItem *field = promptField();
        QVERIFY(field);
        QCOMPARE(enumKey(field, "echoMode"), QStringLiteral("Password"));
        QCOMPARE(shown(QStringLiteral("promptReason"))->property("text").toString(), S::of().biometricReason());
        QVERIFY(!shown(QStringLiteral("promptError")));
        type(QStringLiteral("guess"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("promptError")));
        QCOMPARE(shown(QStringLiteral("promptError"))->property("text").toString(), S::of().wrongPassword());
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(toggled.count(), 0);
        QVERIFY(!security->biometricEnabled());

        QCOMPARE(promptField(), field);
        type(right);
        QTest::keyClick(m_window, Qt::Key_Enter);
        QTRY_COMPARE(toggled.count(), 1);
        QVERIFY(toggled.at(0).at(0).toBool());
        QVERIFY(security->biometricEnabled());
        QVERIFY(security->isUnlocked());
        QTRY_VERIFY(!shown(QStringLiteral("promptPasswordField")));
        QVERIFY(shown(QStringLiteral("homePage")));
        const auto store = SessionFallbackStore::forProfile(RunConfig::profile());
        QCOMPARE(test::run(store->read(QString::fromLatin1(SecurityController::kBiometricEnabled))),
                 std::optional<QString>(QStringLiteral("true")));

        // Locked: the lock screen's own prompt. Escape cancels it and leaves the screen ready.
        security->lock();
        QTRY_VERIFY(shown(QStringLiteral("unlockButton")));
        QSignalSpy unlocked(security, &SecurityController::unlockFinished);
        press(shown(QStringLiteral("unlockButton")));
        QVERIFY(promptField());
        type(QStringLiteral("half typed"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(unlocked.count(), 1);
        QVERIFY(!unlocked.at(0).at(0).toBool());
        QTRY_VERIFY(!shown(QStringLiteral("promptPasswordField")));
        QVERIFY(!security->isUnlocked());
        QVERIFY(shown(QStringLiteral("unlockButton")) && shown(QStringLiteral("unlockButton"))->isEnabled());

        // Cancel button, then a wrong password and the right one: the home shell again.
        press(shown(QStringLiteral("unlockButton")));
        QVERIFY(promptField());
        press(shown(QStringLiteral("promptCancelButton")));
        QTRY_COMPARE(unlocked.count(), 2);
        QVERIFY(!unlocked.at(1).at(0).toBool());
        press(shown(QStringLiteral("unlockButton")));
        QVERIFY(promptField());
        type(QStringLiteral("guess"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("promptError")));
        QVERIFY(!security->isUnlocked());
        QVERIFY(promptField());
        type(right);
        press(shown(QStringLiteral("promptSubmitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homePage")), 10000);
        QCOMPARE(unlocked.count(), 3);
        QVERIFY(unlocked.at(2).at(0).toBool());
        QVERIFY(security->isUnlocked());

        // Nothing typed reached the log.
        for (const QString &line : std::as_const(g_log))
            for (const QString &typed : {right, QStringLiteral("guess"), QStringLiteral("half typed")})
                QVERIFY2(!line.contains(typed), qPrintable(line));
        m_window = nullptr;
    }
};

QTEST_MAIN(TestLockQml)
#include "test_lock_qml.moc"
