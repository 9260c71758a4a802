/*
 * Checks how a raw sign-in failure text becomes a message for the user. classifyLoginError() sorts
 * the text into a LoginError, friendlyLoginError() gives the message in the current language, and
 * LoginErrors::friendly() does the same for values coming from QML. The classify rows also fix
 * which rule wins when a text fits several. The language is shared by the whole process, so
 * messages() sets it before it compares.
 */
#include "l10n/app_strings.h"
#include "ui/signin/login_errors.h"

#include <QTest>

using namespace tavrix;

// QTest finds a column's type through its metatype, so this lets LoginError be a data column.
Q_DECLARE_METATYPE(tavrix::LoginError)

class TestLoginErrors : public QObject
{
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<LoginError>("expected");
        // What the sign-in controller and the REST client actually produce.
        QTest::newRow("controller invalid credentials") << "unauthorized" << LoginError::Invalid;
        // The same wording with (404) is TryAgain below: the 401 decides, not the word failed.
        QTest::newRow("401 beats failed") << "Sunucu Hatası: HTTP POST /auth/token failed (401) - {error: invalid}"
                                          << LoginError::Invalid;
        QTest::newRow("upper case") << "UNAUTHORIZED" << LoginError::Invalid;
        QTest::newRow("pending code") << "pending_approval" << LoginError::Pending;
        QTest::newRow("pending turkish") << "Hesabınız henüz onaylanmadı." << LoginError::Pending;
        QTest::newRow("device limit") << "device_limit" << LoginError::DeviceLimit;
        QTest::newRow("turkish dns message")
            << "Sunucu bağlantısı kurulamadı. DNS veya ağ kısıtlaması olabilir." << LoginError::Connection;
        QTest::newRow("transport kind")
            << "Sunucu Hatası: HTTP POST /auth/token failed [connectionError]" << LoginError::Connection;
        QTest::newRow("refused") << "Connection refused" << LoginError::Connection;
        // (500) alone gives Server; the timeout's name in the same text goes first.
        QTest::newRow("timeout beats 500") << "HTTP GET /x failed (500) - receiveTimeout" << LoginError::Timeout;
        QTest::newRow("receive timeout kind")
            << "Sunucu Hatası: HTTP POST /auth/token failed [receiveTimeout]" << LoginError::Timeout;
        QTest::newRow("server error") << "Sunucu Hatası: HTTP POST /auth/token failed (500) - {message: boom}"
                                      << LoginError::Server;
        QTest::newRow("other http") << "Sunucu Hatası: HTTP POST /auth/token failed (404)" << LoginError::TryAgain;
        QTest::newRow("exception text") << "FormatException: bad json" << LoginError::TryAgain;
        // Not every Turkish text is matched: this one is kept as received, unlike the pending and
        // connection ones above.
        QTest::newRow("turkish timeout unchanged") << "Sunucu yanıt vermiyor (Zaman aşımı)."
                                                   << LoginError::Unchanged;
        QTest::newRow("server message unchanged") << "Kullanıcı bulunamadı" << LoginError::Unchanged;
        QTest::newRow("empty text unchanged") << "" << LoginError::Unchanged;
    }
    void classify()
    {
        QFETCH(QString, failure);
        QTEST(classifyLoginError(failure), "expected");
    }

    void messages()
    {
        S::setLanguage(QStringLiteral("en"));
        // No failure text at all gets the general message, while an empty text further down stays
        // empty.
        QCOMPARE(friendlyLoginError(std::nullopt), QStringLiteral("Login failed. Please try again."));
        QCOMPARE(friendlyLoginError(QStringLiteral("unauthorized")), QStringLiteral("Invalid username or password."));
        QCOMPARE(friendlyLoginError(QStringLiteral("x (500)")), QStringLiteral("Server error. Please try again later."));
        // Unmatched texts come back as received, case included; an empty text stays empty.
        QCOMPARE(friendlyLoginError(QStringLiteral("Kullanıcı Bulunamadı")), QStringLiteral("Kullanıcı Bulunamadı"));
        QCOMPARE(friendlyLoginError(QString()), QString());

        LoginErrors qml;
        QCOMPARE(qml.friendly(QVariant()), QStringLiteral("Login failed. Please try again."));
        // A QVariant holding nullptr is valid, unlike the one above, yet both count as no failure
        // text.
        QCOMPARE(qml.friendly(QVariant::fromValue(nullptr)), QStringLiteral("Login failed. Please try again."));
        QCOMPARE(qml.friendly(QStringLiteral("device_limit")), S::of().loginErrorDeviceLimit());

        S::setLanguage(QStringLiteral("de"));
        QCOMPARE(friendlyLoginError(QStringLiteral("unauthorized")),
                 QStringLiteral("Ungültiger Benutzername oder ungültiges Passwort."));
        // Undoes the switch to German, which would otherwise outlive this test.
        S::setLanguage(QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(TestLoginErrors)
#include "test_login_errors.moc"
