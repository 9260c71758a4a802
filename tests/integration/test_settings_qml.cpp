// The settings and security pages in the running application over the stand-in server: preferences
// applied and kept, devices signed out, the cache cleared and filled again, the backup, image uploads, the
// app lock with the computer password (a PAM service made for the test) and the account deletion.
#include "app_context.h"
#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "dev_server.h"
#include "l10n/app_strings.h"
#include "pam_fixture.h"
#include "platform/run_config.h"
#include "screen_tests.h"
#include "state/security_controller.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

// Runs one application window against one server process for the whole run, so the test slots
// share a signed-in account and depend on their order. The set-up signs in and opens the settings
// page, and each slot before the last leaves that page showing for the next. The account deletion
// has to stay last, because it ends on the login page with the account gone. Items are looked up
// by name again at nearly every step, actions are mostly sent by invoking the controls' own
// signals, and results are checked in the interface, in the controllers and on the server.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using test::findShown;

namespace {

QString text(QQuickItem *item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

} // namespace

// Qt Test runs the private slots in the order they are declared. Members are destroyed in reverse
// order, so the server, the profile and the PAM fixture outlive the application engine that uses
// them.
class TestSettingsQml : public QObject
{
    Q_OBJECT

    test::DevServer m_server{test::DevServer::Options{.autoApprove = true}};
    test::TempProfile m_profile;
    test::PamFixture m_pam;
    // Created in initTestCase and not with the object, because the profile, the server address and
    // the authenticator have to be set before the QML loads.
    std::unique_ptr<QQmlApplicationEngine> m_app;
    // Borrowed: nothing here deletes it, and it is set to null before the engine goes.
    QQuickWindow *m_window = nullptr;
    // The same account on two other devices.
    test::DevServer::Account m_laptop;
    // The laptop is signed out from the settings page and the phone from the security page, so
    // both ways are covered.
    test::DevServer::Account m_phone;

    AppContext *context() const { return AppContext::instance(); }
    // Searches from the window's root on each call. Null means not showing at this moment, which
    // the tests use both to wait for an item and to check that it is absent.
    QQuickItem *shown(const QString &name) const
    {
        return findShown(test::windowRoot(m_window), name);
    }
    // Takes the parent as an item in the window first and as an open popup second, so callers name
    // a page or a dialog in the same way. Null if neither is there.
    QQuickItem *within(const QString &parent, const QString &name) const
    {
        if (QQuickItem *item = shown(parent))
            return findShown(item, name);
        // A dialog or sheet: its items sit in the popup's own item.
        QObject *p = popup(parent);
        auto *content = p ? qvariant_cast<QQuickItem *>(p->property("contentItem")) : nullptr;
        // The search starts one level above the content item: a popup's header and footer are
        // siblings of its content, so buttons placed there would be missed from the content item
        // itself.
        return content && content->parentItem() ? findShown(content->parentItem(), name) : nullptr;
    }
    // The open popup (dialog, sheet) of that name.
    QObject *popup(const QString &name) const
    {
        // Several objects may carry the name, and closed ones are passed over. Qt sets "opened"
        // only once the enter transition has finished, so waiting for a popup also waits until it
        // is fully open, while waiting for its absence can end as soon as closing begins.
        for (QObject *o : m_window->findChildren<QObject *>(name))
            if (o->property("opened").toBool())
                return o;
        return nullptr;
    }
    // Read from the running application at each call, so a direct request counts as coming from
    // this very device. A value that is not set becomes an empty header.
    test::HeaderList signedInHeaders() const
    {
        return {{"Authorization", "Bearer " + context()->auth()->token().value_or(QString()).toUtf8()},
                {"X-Device-Id", context()->auth()->deviceId().value_or(QString()).toUtf8()},
                {"X-Device-Name", context()->auth()->deviceName().value_or(QString()).toUtf8()}};
    }
    // The dialog's actions: CANCEL in capitals, the confirming one a raised (filled) button or red text.
    void checkActions(const QString &dialog, bool raised) const
    {
        // A failing check returns from this helper only: the test is marked as failed, but the
        // calling slot goes on with its next line.
        QCOMPARE(text(within(dialog, QStringLiteral("cancelButton"))), u"CANCEL");
        QQuickItem *confirm = within(dialog, QStringLiteral("confirmButton"));
        QVERIFY(confirm);
        QCOMPARE(confirm->property("variant").toString(), raised ? u"filled" : u"text");
        QCOMPARE(confirm->property("raised").toBool(), raised);
    }
    // Invokes the signal instead of sending a mouse click, so the button need not be scrolled into
    // view. It shows what the handler does, not that a pointer can reach the button.
    static void press(QQuickItem *button) { QVERIFY(button); QMetaObject::invokeMethod(button, "clicked"); }
    static void tap(QQuickItem *row) { QVERIFY(row); QMetaObject::invokeMethod(row, "tapped"); }
    // The model is a plain object owned by the page, not a visual item, hence findChild. Null
    // while the settings page is not showing.
    QObject *settingsModel() const
    {
        QQuickItem *page = shown(QStringLiteral("settingsPage"));
        return page ? page->findChild<QObject *>(QStringLiteral("settingsModel")) : nullptr;
    }
    QObject *deviceList(const QString &page, const QString &name) const
    {
        QQuickItem *p = shown(page);
        return p ? p->findChild<QObject *>(name) : nullptr;
    }
    // The home shell with the page at that index.
    bool openPage(int index, const QString &name)
    {
        // The long wait covers a shell that is still on its way after a sign-in or an unlock.
        // Failure is returned, not asserted, so the caller's own QVERIFY ends the slot.
        if (!QTest::qWaitFor([&] { return shown(QStringLiteral("homePage")) != nullptr; }, 10000))
            return false;
        // Index 6 is used for the settings page and 12 for the security page. The name is what
        // confirms that the index led to the expected page.
        shown(QStringLiteral("homePage"))->setProperty("currentIndex", index);
        return QTest::qWaitFor([&] { return shown(name) != nullptr; }, 5000);
    }
    // Asks the server directly, so a device count does not rest on what the application's own list
    // says. This device is counted too.
    test::DevServer::Reply serverDevices()
    {
        return m_server.request("GET", QStringLiteral("/auth/devices"), {}, signedInHeaders());
    }
    QQuickItem *promptField() const
    {
        // Keys go to the window and from there to whichever item has focus, so the field has to be
        // focused and enabled before anything is typed. Null after 5 seconds without that.
        QQuickItem *field = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            field = shown(QStringLiteral("promptPasswordField"));
            return field && field->hasActiveFocus() && field->isEnabled();
        }, 5000);
        return ready ? field : nullptr;
    }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Qt's key codes for letters equal the capital's ASCII code: 's' becomes 'S', 0x53,
            // which is Qt::Key_S. The character itself travels as the event's text, so capitals
            // need no Shift and characters beyond ASCII still arrive with an unknown key.
            const auto code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, m_window, code, QString(c), Qt::NoModifier);
        }
    }
    void toggleSwitch(QQuickItem *control, bool on)
    {
        QVERIFY(control);
        // Setting "checked" from code does not make a Qt Quick switch emit "toggled", so the
        // signal is invoked as well, as after a user's tap.
        control->setProperty("checked", on);
        QMetaObject::invokeMethod(control, "toggled");
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        QVERIFY(m_server.start());
        // Twelve hex digits of a fresh UUID give each run its own profile name, so preferences and
        // caches stored by an earlier run are not read.
        RunConfig::setProfile(QStringLiteral("settings-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        RunConfig::setServerOverride(m_server.baseUrl());
        AppContext::useSystemAuthenticator(std::make_shared<LinuxSystemAuth>(m_pam.config()));
        // Creating the user also signs in a first device, whose id and name the sign-out test
        // needs later.
        m_laptop = m_server.createUser(QStringLiteral("setty"));
        QVERIFY(!m_laptop.token.isEmpty());
        m_phone = m_server.signIn(QStringLiteral("setty"), QStringLiteral("secret123"), QStringLiteral("TN-PHONE0-PHONE0-0001"),
                                  QStringLiteral("Phone"));
        QVERIFY(!m_phone.token.isEmpty());

        m_app = std::make_unique<QQmlApplicationEngine>();
        m_window = test::openMainWindow(*m_app, QSize(1200, 900));
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")), 10000);
        // This sign-in adds the third device, after the laptop and the phone. It finishes on its
        // own time, and openPage waits for the home page that follows.
        context()->auth()->requestLogin(QStringLiteral("setty"), QStringLiteral("secret123"));
        QVERIFY(openPage(6, QStringLiteral("settingsPage")));
    }

    void cleanupTestCase()
    {
        m_window = nullptr;
        // The engine goes while the server and the fixtures still exist.
        m_app.reset();
    }

    // Accent, theme and language take effect at once and are what a restart reads.
    void preferencesAppliedAndKept()
    {
        ThemeController *theme = context()->theme();
        // Nothing stored: the first accent is the chosen one.
        QVERIFY(!theme->hasAccentColor());
        QVERIFY(within(QStringLiteral("settingsPage"), QStringLiteral("accent0"))->property("chosen").toBool());

        press(within(QStringLiteral("settingsPage"), QStringLiteral("accent3")));
        QCOMPARE(theme->accentColorOrInvalid(), QColor(QStringLiteral("#EF476F")));
        QVERIFY(within(QStringLiteral("settingsPage"), QStringLiteral("accent3"))->property("chosen").toBool());
        // The old choice must be given up as well, or two accents would be marked at once.
        QVERIFY(!within(QStringLiteral("settingsPage"), QStringLiteral("accent0"))->property("chosen").toBool());
        // Drawn in the new accent.
        QTRY_COMPARE(within(QStringLiteral("settingsPage"), QStringLiteral("currentLanguage"))->property("color").value<QColor>(),
                     QColor(QStringLiteral("#EF476F")));

        tap(within(QStringLiteral("settingsPage"), QStringLiteral("modeRow_light")));
        QCOMPARE(theme->modeName(), QStringLiteral("light"));
        // Lightness runs from 0 to 255, so this asks for a clearly light window without fixing the
        // exact shade.
        QTRY_VERIFY(m_window->color().lightness() > 200);

        tap(within(QStringLiteral("settingsPage"), QStringLiteral("languageRow")));
        QTRY_VERIFY(shown(QStringLiteral("language_de")));
        press(shown(QStringLiteral("language_de")));
        QTRY_VERIFY(!popup(QStringLiteral("languageSheet")));
        QCOMPARE(S::currentLanguage(), QStringLiteral("de"));
        // The flag may be shown as an emoji or as the two letters, so either text is accepted.
        QVERIFY(QStringList({QStringLiteral("🇩🇪 Deutsch"), QStringLiteral("DE Deutsch")})
                    .contains(text(within(QStringLiteral("settingsPage"), QStringLiteral("currentLanguage")))));
        QCOMPARE(text(within(QStringLiteral("settingsPage"), QStringLiteral("footerInfo"))),
                 S(QStringLiteral("de")).footerInfo(context()->notes()->deviceCount(),
                                                     m_server.baseUrl().mid(int(qstrlen("http://")))));

        // What the next start reads.
        ThemeController restarted(false);
        // A second controller has none of the running one's values in memory, so what it reports
        // after loading comes from storage.
        restarted.load();
        QCOMPARE(restarted.languageCode(), QStringLiteral("de"));
        QCOMPARE(restarted.modeName(), QStringLiteral("light"));
        QCOMPARE(restarted.accentColorOrInvalid(), QColor(QStringLiteral("#EF476F")));
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("de")));

        // Dark mode and English are put back for the slots that follow, which compare with English
        // texts such as "CANCEL" and "DELETE ACCOUNT".
        tap(within(QStringLiteral("settingsPage"), QStringLiteral("modeRow_dark")));
        theme->chooseLanguage(QStringLiteral("en"));
        QCOMPARE(theme->modeName(), QStringLiteral("dark"));
    }

    // One device from the settings page, the other from the security page: each list shrinks, and the
    // server no longer knows them.
    void signOtherDevicesOut()
    {
        QObject *settingsDevices = deviceList(QStringLiteral("settingsPage"), QStringLiteral("settingsDevices"));
        QVERIFY(settingsDevices);
        settingsDevices->metaObject()->invokeMethod(settingsDevices, "load");
        // Three devices: the laptop, the phone and this one.
        QTRY_COMPARE_WITH_TIMEOUT(settingsDevices->property("count").toInt(), 3, 10000);
        QTRY_VERIFY(!settingsDevices->property("loading").toBool());
        // This device has no remove button.
        const QString self = context()->auth()->deviceId().value_or(QString());
        // The row itself is required first, or the next check could pass merely because the row
        // was missing.
        QVERIFY(within(QStringLiteral("settingsPage"), QStringLiteral("device_") + self));
        QVERIFY(!findShown(within(QStringLiteral("settingsPage"), QStringLiteral("device_") + self),
                           QStringLiteral("removeDeviceButton")));

        press(findShown(within(QStringLiteral("settingsPage"), QStringLiteral("device_") + m_laptop.deviceId),
                        QStringLiteral("removeDeviceButton")));
        QTRY_VERIFY(popup(QStringLiteral("removeDeviceDialog")));
        QCOMPARE(popup(QStringLiteral("removeDeviceDialog"))->property("text").toString(),
                 S::of().removeDeviceConfirm(m_laptop.deviceName));
        checkActions(QStringLiteral("removeDeviceDialog"), true);
        press(within(QStringLiteral("removeDeviceDialog"), QStringLiteral("confirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(settingsDevices->property("count").toInt(), 2, 10000);
        QTRY_COMPARE(text(within(QStringLiteral("settingsPage"), QStringLiteral("settingsNotice"))), S::of().deviceRemoved());
        QVERIFY(!within(QStringLiteral("settingsPage"), QStringLiteral("device_") + m_laptop.deviceId));
        // The phone and this device are left.
        QCOMPARE(serverDevices().json.toArray().size(), 2);

        QVERIFY(openPage(12, QStringLiteral("securityPage")));
        QObject *sessions = deviceList(QStringLiteral("securityPage"), QStringLiteral("securityDevices"));
        QTRY_COMPARE_WITH_TIMEOUT(sessions->property("count").toInt(), 2, 10000);
        // The count belongs to the list object and the tile to the page, so the tile is waited for
        // separately.
        QTRY_VERIFY(within(QStringLiteral("securityPage"), QStringLiteral("session_") + m_phone.deviceId));
        QQuickItem *mine = within(QStringLiteral("securityPage"), QStringLiteral("session_") + self);
        QVERIFY(findShown(mine, QStringLiteral("thisDeviceBadge")));
        QVERIFY(!findShown(mine, QStringLiteral("revokeButton")));
        QCOMPARE(text(within(QStringLiteral("securityPage"), QStringLiteral("deviceFigure"))), QStringLiteral("2"));

        // Cancel keeps the device; REVOKE ACCESS signs it out.
        QQuickItem *phone = within(QStringLiteral("securityPage"), QStringLiteral("session_") + m_phone.deviceId);
        // The same tile is used again after the cancel, since a cancelled dialog must leave the
        // list as it was.
        press(findShown(phone, QStringLiteral("revokeButton")));
        QTRY_VERIFY(popup(QStringLiteral("revokeDialog")));
        checkActions(QStringLiteral("revokeDialog"), false);
        press(within(QStringLiteral("revokeDialog"), QStringLiteral("cancelButton")));
        QTRY_VERIFY(!popup(QStringLiteral("revokeDialog")));
        QCOMPARE(serverDevices().json.toArray().size(), 2);
        press(findShown(phone, QStringLiteral("revokeButton")));
        QTRY_VERIFY(popup(QStringLiteral("revokeDialog")));
        press(within(QStringLiteral("revokeDialog"), QStringLiteral("confirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(sessions->property("count").toInt(), 1, 10000);
        QTRY_VERIFY(!within(QStringLiteral("securityPage"), QStringLiteral("session_") + m_phone.deviceId));
        QCOMPARE(serverDevices().json.toArray().size(), 1);

        // A failed reload says so and keeps the tiles.
        QVERIFY(m_server.injectFault("GET", QStringLiteral("/auth/devices"), 500));
        press(within(QStringLiteral("securityPage"), QStringLiteral("refreshDevicesButton")));
        // Only the beginning is compared, because the text after the colon is the detail of the
        // failure.
        QTRY_VERIFY(text(within(QStringLiteral("securityPage"), QStringLiteral("securityNotice"))).startsWith(S::of().failedToLoadDevices() + QStringLiteral(": ")));
        QTRY_VERIFY(within(QStringLiteral("securityPage"), QStringLiteral("session_") + self));
        QCOMPARE(sessions->property("count").toInt(), 1);
        QVERIFY(openPage(6, QStringLiteral("settingsPage")));
    }

    // The backup on the clipboard; clearing the cache asks first, drops this device's own state and brings
    // the notes back from the server.
    void backupThenClearCache()
    {
        NotesController *notes = context()->notes();
        Note draft;
        draft.title = QStringLiteral("kept on the server");
        draft.content = QStringLiteral("body");
        draft.createdAt = DateTime::nowUtc();
        const QCborMap note = draft.toJson();
        const QString token = context()->auth()->token().value_or(QString());
        // Posted straight to the server, so the note is there independently of the application,
        // which first gets it through the refresh below.
        const auto posted = m_server.request("POST", QStringLiteral("/notes"), note, signedInHeaders());
        // Integer division accepts any status from 200 to 299: 201 / 100 is 2.
        QVERIFY2(posted.status / 100 == 2, posted.body.constData());
        test::run(notes->refresh());
        QCOMPARE(notes->allNotes().size(), 1);
        const qint64 id = notes->allNotes().constFirst().id;
        // The pin is the witness for the clearing: the note comes back from the server, but the
        // pin must not.
        notes->togglePin(id);
        QVERIFY(notes->isPinned(id));

        press(within(QStringLiteral("settingsPage"), QStringLiteral("exportButton")));
        QTRY_VERIFY(popup(QStringLiteral("backupDialog")));
        QCOMPARE(text(within(QStringLiteral("backupDialog"), QStringLiteral("backupCount"))), S::of().notesExported(1));
        // Text that is not valid JSON gives an empty object, whose total reads as 0, so the next
        // comparison fails for it too.
        const QJsonObject doc = QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("totalNotes")).toInt(), 1);
        QVERIFY(!QGuiApplication::clipboard()->text().contains(token));
        press(within(QStringLiteral("backupDialog"), QStringLiteral("backupOkButton")));
        QTRY_VERIFY(!popup(QStringLiteral("backupDialog")));

        // Cancelled: nothing happens.
        tap(within(QStringLiteral("settingsPage"), QStringLiteral("clearCacheRow")));
        QTRY_VERIFY(popup(QStringLiteral("clearCacheDialog")));
        checkActions(QStringLiteral("clearCacheDialog"), true);
        press(within(QStringLiteral("clearCacheDialog"), QStringLiteral("cancelButton")));
        QTRY_VERIFY(!popup(QStringLiteral("clearCacheDialog")));
        QVERIFY(notes->isPinned(id));
        QCOMPARE(NotesCache::readNotes().size(), 1);

        QSignalSpy changed(notes, &NotesController::changed);
        bool sawEmpty = false;
        // Connected before the confirmation, because the list is empty only for a moment. With one
        // note before and one after, the size alone could not show that anything was cleared.
        connect(notes, &NotesController::changed, this, [&] { sawEmpty = sawEmpty || notes->allNotes().isEmpty(); });
        tap(within(QStringLiteral("settingsPage"), QStringLiteral("clearCacheRow")));
        QTRY_VERIFY(popup(QStringLiteral("clearCacheDialog")));
        press(within(QStringLiteral("clearCacheDialog"), QStringLiteral("confirmButton")));
        QTRY_COMPARE(text(within(QStringLiteral("settingsPage"), QStringLiteral("settingsNotice"))), S::of().cacheCleared());
        QTRY_COMPARE_WITH_TIMEOUT(notes->allNotes().size(), 1, 10000);
        QVERIFY(sawEmpty);
        QCOMPARE(notes->allNotes().constFirst().title, QStringLiteral("kept on the server"));
        QVERIFY(!notes->isPinned(id));
        QTRY_COMPARE(NotesCache::readNotes().size(), 1);
        // The lambda holds a reference to the local sawEmpty, so it has to be disconnected before
        // this slot returns; a later change would otherwise write to a variable that no longer
        // exists.
        disconnect(notes, nullptr, this, nullptr);
    }

    // The size limit holds before any request; a file of exactly the limit and a small one go up.
    void uploads()
    {
        QTemporaryDir dir;
        // Writes a file of exactly the given size, filled with 'x'. It is no real image, whatever
        // its name says; only the size matters here.
        const auto file = [&](const QString &name, qint64 size) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(size, 'x'));
            return QUrl::fromLocalFile(f.fileName());
        };
        AuthController *auth = context()->auth();
        QObject *model = settingsModel();
        QVERIFY(model);
        // The model is known here only as a QObject, so its signal is named by its signature as a
        // string.
        QSignalSpy messages(model, SIGNAL(message(QString,QString,int)));

        // The limit is 5 * 1024 * 1024 = 5,242,880 bytes, and this file is one byte larger. The
        // message is expected straight after the call, without waiting, so the refusal has to be
        // immediate.
        QMetaObject::invokeMethod(model, "uploadImage", Q_ARG(bool, false), Q_ARG(QUrl, file(QStringLiteral("big.png"), 5'242'881)));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), S::of().fileSizeLimit());
        QVERIFY(!model->property("profileBusy").toBool());
        QCOMPARE(auth->profileImageUrl(), std::nullopt);

        QImage face(16, 16, QImage::Format_RGB32);
        face.fill(Qt::darkCyan);
        QVERIFY(face.save(dir.filePath(QStringLiteral("me.png"))));
        QMetaObject::invokeMethod(model, "uploadImage", Q_ARG(bool, false), Q_ARG(QUrl, QUrl::fromLocalFile(dir.filePath(QStringLiteral("me.png")))));
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 10000);
        QCOMPARE(messages.at(1).at(0).toString(), S::of().profilePhotoUpdated());
        QVERIFY(auth->profileImageUrl().value_or(QString()).endsWith(QStringLiteral(".png")));

        // True as the first argument sends the file to the workspace logo, false to the profile
        // photo. This file has exactly 5,242,880 bytes, the largest size still accepted.
        QMetaObject::invokeMethod(model, "uploadImage", Q_ARG(bool, true), Q_ARG(QUrl, file(QStringLiteral("logo.png"), 5'242'880)));
        // A fast upload may be over before the busy state is ever seen, so the finished message
        // counts as well.
        QTRY_VERIFY(model->property("logoBusy").toBool() || messages.count() == 3);
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 20000);
        QCOMPARE(messages.at(2).at(0).toString(), S::of().workspaceLogoUpdated());
        QVERIFY(auth->workspaceLogoUrl().has_value());
    }

    // The lock switched on from the settings page asks for the computer password; locked, the password
    // opens it again.
    void appLockWithPassword()
    {
        SecurityController *security = context()->security();
        QTRY_VERIFY(security->isReady());
        QVERIFY(security->biometricAvailable());
        QQuickItem *lockSwitch = within(QStringLiteral("settingsPage"), QStringLiteral("biometricSwitch"));
        QVERIFY(lockSwitch && lockSwitch->isEnabled());
        toggleSwitch(lockSwitch, true);
        // Not on until the user is authenticated.
        QVERIFY(!lockSwitch->property("checked").toBool());
        // Waiting for the prompt also shows that switching the lock on asks for the password.
        QVERIFY(promptField());
        type(QString::fromUtf8(test::kPamPassword));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(security->biometricEnabled(), 10000);
        QTRY_VERIFY(lockSwitch->property("checked").toBool());

        security->lock();
        QTRY_VERIFY(shown(QStringLiteral("unlockButton")));
        press(shown(QStringLiteral("unlockButton")));
        QVERIFY(promptField());
        type(QString::fromUtf8(test::kPamPassword));
        QTest::keyClick(m_window, Qt::Key_Return);
        // Doubles as the wait for the unlock, since the settings page has to be showing again
        // before this returns true.
        QVERIFY(openPage(6, QStringLiteral("settingsPage")));
        QVERIFY(security->isUnlocked());

        // Off needs no password.
        toggleSwitch(within(QStringLiteral("settingsPage"), QStringLiteral("biometricSwitch")), false);
        QTRY_VERIFY(!security->biometricEnabled());
        QVERIFY(!shown(QStringLiteral("promptPasswordField")));
    }

    // The confirmation is red with a raised button. A connection failure shows the support text and keeps
    // the account; the deletion's progress cannot be dismissed; a deletion that succeeds ends on the login
    // page with the green notice.
    void deleteAccount()
    {
        AuthController *auth = context()->auth();
        // With the server stopped the deletion request cannot connect, which is the failure the
        // first half tests.
        m_server.stop();
        press(within(QStringLiteral("settingsPage"), QStringLiteral("deleteAccountButton")));
        QTRY_VERIFY(popup(QStringLiteral("settingsDeleteDialog")));
        // In red: the warning glyph before the title, a red title, a raised red button.
        checkActions(QStringLiteral("settingsDeleteDialog"), true);
        QVERIFY(within(QStringLiteral("settingsDeleteDialog"), QStringLiteral("dialogTitleGlyph")));
        QCOMPARE(text(within(QStringLiteral("settingsDeleteDialog"), QStringLiteral("dialogTitle"))), u"DELETE ACCOUNT");
        // The button is compared with the title and not with a fixed colour, so both may change
        // shade as long as they match.
        QCOMPARE(within(QStringLiteral("settingsDeleteDialog"), QStringLiteral("confirmButton"))->property("tint").value<QColor>(),
                 within(QStringLiteral("settingsDeleteDialog"), QStringLiteral("dialogTitle"))->property("color").value<QColor>());
        press(within(QStringLiteral("settingsDeleteDialog"), QStringLiteral("confirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(text(within(QStringLiteral("settingsPage"), QStringLiteral("settingsNotice"))),
                                  S::of().supportEmail(), 10000);
        QVERIFY(auth->isAuthenticated());
        QTRY_VERIFY(!popup(QStringLiteral("deleteProgress")));
        QVERIFY(m_server.start());

        // A paused server leaves the request unanswered, so the progress popup stays up long
        // enough to try to close it.
        m_server.pause();
        press(within(QStringLiteral("settingsPage"), QStringLiteral("deleteAccountButton")));
        QTRY_VERIFY(popup(QStringLiteral("settingsDeleteDialog")));
        press(within(QStringLiteral("settingsDeleteDialog"), QStringLiteral("confirmButton")));
        QTRY_VERIFY(popup(QStringLiteral("deleteProgress")));
        // Escape and a press outside are the usual ways to dismiss a Qt Quick popup, so both are
        // tried. The short wait afterwards gives a wrongly accepted one time to take effect before
        // the check.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(100);
        QVERIFY(popup(QStringLiteral("deleteProgress")));
        m_server.resume();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")), 15000);
        QVERIFY(!auth->isAuthenticated());
        // The green message is on screen over the login page, not only a text somewhere (found again each
        // time: a notice of the gone shell would be gone too).
        const auto noticeBox = [&]() -> QQuickItem * {
            QQuickItem *notice = shown(QStringLiteral("accountDeletedNotice"));
            return notice && notice->property("shown").toBool() && text(notice) == S::of().accountDeleted()
                       ? findShown(notice, QStringLiteral("noticeBox")) : nullptr;
        };
        // Full opacity is awaited first: while the notice fades in, the page behind it would mix
        // into the pixel read below.
        QTRY_VERIFY(noticeBox() && noticeBox()->opacity() == 1.0);
        // A point 8 units in from the left edge at half height, in scene coordinates. The grabbed
        // image is in device pixels, so the two agree at a scale factor of 1.
        const QPoint inside = noticeBox()->mapToScene(QPointF(8, noticeBox()->height() / 2)).toPoint();
        QTRY_COMPARE(m_window->grabWindow().pixelColor(inside).rgb(), QColor(0x10, 0xB9, 0x81).rgb());
        QVERIFY(shown(QStringLiteral("loginPage")));
        // The old name and password no longer give a token, so the account is gone on the server
        // and not only signed out here.
        QCOMPARE(m_server.signIn(QStringLiteral("setty"), QStringLiteral("secret123"), QStringLiteral("TN-AFTER0-AFTER0-0001")).token,
                 QString());
    }
};

QTEST_MAIN(TestSettingsQml)
#include "test_settings_qml.moc"
