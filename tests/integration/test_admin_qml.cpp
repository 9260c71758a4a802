// The administration view in the running application over the stand-in server: key entry from the login
// page, approving, deleting, removing a device, the statistics and moderation tabs, going back, a stopped
// server, and no trace of the key in the profile's files or the log afterwards.
#include "app_context.h"
#include "dev_server.h"
#include "models/note.h"
#include "platform/run_config.h"
#include "screen_tests.h"
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

// Pulls in the instance of a statically linked QML plugin by name; without this reference the
// linker could leave the plugin out and the engine would not find its types.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using test::findShown;

namespace {

// Grows from the start of initTestCase until cleanupTestCase; noKeyLeftBehind searches each entry
// for the key.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text and then passes the message on, so the test's own output still shows it.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Walks the tree depth first and adds an item before its children. statisticsTab picks results by
// index, so this order is part of the contract. A hidden item ends its branch.
void collectShown(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (!root || !root->isVisible())
        return;
    if (root->objectName() == name)
        out << root;
    for (QQuickItem *child : root->childItems())
        collectShown(child, name, out);
}

// Files under dir whose bytes hold the text (as UTF-8 or UTF-16).
QStringList filesHolding(const QString &dir, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // QString::size() counts UTF-16 units, so the byte length is twice that. The key is "adm-"
    // plus 32 hex digits, 36 characters: the search looks for 36 bytes of UTF-8 or 72 bytes of
    // UTF-16 in the machine's byte order, both without a terminator.
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QStringList out;
    // Without Hidden, files and folders whose names start with a dot would be passed over, and
    // settings and caches often live there.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The file is read whole, so a key cannot be missed by falling across two blocks.
        const QByteArray bytes = f.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16))
            out << f.fileName();
    }
    return out;
}

} // namespace

// The slots run in the order they are declared and build on each other through one server, one
// window and one set of accounts. filterAndSearch expects no pending account because
// approveAPendingAccount ran before it, and backStartsOver needs the console that
// rightKeyOpensTheTabs opened. Moving a slot, or running one alone, changes what it finds.
class TestAdminQml : public QObject
{
    Q_OBJECT

    const QString m_key = QStringLiteral("adm-") + QUuid::createUuid().toString(QUuid::Id128);
    // Members are initialised in declaration order, so m_key has to stay above the server that
    // takes it.
    test::DevServer m_server{test::DevServer::Options{.adminKey = m_key}};
    test::TempProfile m_profile;
    std::unique_ptr<QQmlApplicationEngine> m_app;
    QQuickWindow *m_window = nullptr;
    test::DevServer::Account m_owner;   // approved, two devices
    QString m_pendingNumber;
    test::DevServer::Account m_doomed;  // deleted by the test
    QString m_flaggedNoteId;
    test::DevServer::Account m_writer;

    // Writes as m_writer straight to the server, past the application. The id comes back as text
    // because the tests build object names and request paths from it; an empty string means the
    // server did not answer 200 or 201.
    QString writeNote(const QString &title, const QString &content)
    {
        Note n;
        n.title = title;
        n.content = content;
        n.createdAt = DateTime::nowUtc();
        const auto r = m_server.request("POST", QStringLiteral("/notes"), n.toJson(), test::DevServer::auth(m_writer));
        return r.status == 201 || r.status == 200 ? QString::number(r.json.toMap().value(QStringLiteral("id")).toInteger())
                                                  : QString();
    }

    QQuickItem *root() const { return test::windowRoot(m_window); }
    QQuickItem *shown(const QString &name) const { return findShown(root(), name); }
    // Names such as "approveButton" repeat in each card, so the search has to start from one card
    // or row.
    QQuickItem *within(const QString &parent, const QString &name) const { return findShown(shown(parent), name); }
    // Emits the signal by name instead of sending a mouse event, so position and overlap do not
    // matter. A failed QVERIFY here records the failure but leaves only this helper; the calling
    // test goes on.
    static void press(QQuickItem *button)
    {
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
    }
    // The session is looked up again at each call because it belongs to the page, and
    // backStartsOver opens a new page. The result is null while no administration page is shown.
    QObject *session() const
    {
        QQuickItem *page = shown(QStringLiteral("adminPage"));
        return page ? page->findChild<QObject *>(QStringLiteral("adminSession")) : nullptr;
    }
    // Gives an empty string unless the notice is being shown, so text left in a hidden notice
    // cannot satisfy a test that waits for it.
    QString noticeText() const
    {
        QQuickItem *notice = shown(QStringLiteral("adminNotice"));
        if (!notice || !notice->property("shown").toBool())
            return {};
        return notice->property("text").toString();
    }
    // Expects the login page to be on screen or on its way. Both waits run the event loop, and
    // false tells the caller which QVERIFY to fail, as no check is made here.
    bool openAdminPage()
    {
        if (!QTest::qWaitFor([&] { return shown(QStringLiteral("adminLoginButton")) != nullptr; }, 10000))
            return false;
        QMetaObject::invokeMethod(shown(QStringLiteral("adminLoginButton")), "clicked");
        return QTest::qWaitFor([&] { return shown(QStringLiteral("adminKeyField")) != nullptr; }, 5000);
    }
    void enterKey(const QString &key)
    {
        QQuickItem *field = shown(QStringLiteral("adminKeyField"));
        QVERIFY(field);
        field->setProperty("text", key);
        press(shown(QStringLiteral("adminSubmitButton")));
    }
    // Asks the server itself, so a test can tell a real change from one made only in the view. An
    // unknown number gives an empty map, which deleteAnAccount relies on.
    QCborMap serverUser(const QString &number)
    {
        const auto r = m_server.request("GET", QStringLiteral("/admin/users"), {}, m_server.admin());
        for (const QCborValue &u : r.json.toArray())
            if (u.toMap().value(QStringLiteral("userNumber")).toString() == number)
                return u.toMap();
        return {};
    }
    // The list item can exist before its rows arrive, so being shown is not enough; the count has
    // to rise above zero.
    bool usersListed()
    {
        return QTest::qWaitFor([&] {
            QQuickItem *list = shown(QStringLiteral("usersList"));
            return list && list->property("count").toInt() > 0;
        }, 10000);
    }

private slots:
    void initTestCase()
    {
        // Installed before anything else, so messages from the server's start and the first window
        // are searched for the key as well.
        g_previousHandler = qInstallMessageHandler(recordMessage);
        test::prepareScreenTests();
        QVERIFY(m_server.start());
        m_owner = m_server.createUser(QStringLiteral("owner"));
        QVERIFY(!m_owner.token.isEmpty());
        // A second sign-in to the same account under another device id gives the owner two device
        // rows, which removeADevice then takes away one by one.
        QVERIFY(!m_server.signIn(QStringLiteral("owner"), QStringLiteral("secret123"), QStringLiteral("TN-OWNER-TABLET"),
                                 QStringLiteral("Tablet")).token.isEmpty());
        m_doomed = m_server.createUser(QStringLiteral("doomed"));
        QVERIFY(!m_doomed.token.isEmpty());
        m_writer = m_server.createUser(QStringLiteral("writer"));
        m_flaggedNoteId = writeNote(QStringLiteral("Cheap casino"), QStringLiteral("Best deals"));
        QVERIFY(!m_flaggedNoteId.isEmpty());
        // Registered by a plain request and not approved here, so this account stays pending until
        // approveAPendingAccount.
        const auto reg = m_server.request("POST", QStringLiteral("/auth/register"),
                                          QCborMap{{QStringLiteral("username"), QStringLiteral("waiting")},
                                                   {QStringLiteral("password"), QStringLiteral("secret123")},
                                                   {QStringLiteral("deviceId"), QStringLiteral("TN-WAITING-0001")},
                                                   {QStringLiteral("trackingAccepted"), false}});
        QCOMPARE(reg.status, 201);
        m_pendingNumber = reg.json.toMap().value(QStringLiteral("userNumber")).toString();
        QVERIFY(!m_pendingNumber.isEmpty());

        // The profile and the server address are set before the engine exists, so the application
        // starts with them. Twelve random hex digits keep the profile apart from those of other
        // runs.
        RunConfig::setProfile(QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        RunConfig::setServerOverride(m_server.baseUrl());
        m_app = std::make_unique<QQmlApplicationEngine>();
        m_window = test::openMainWindow(*m_app, QSize(1100, 800));
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")), 10000);
        QVERIFY(openAdminPage());
    }

    void cleanupTestCase()
    {
        // The pointer is cleared before the engine goes, and the handler is put back last, so
        // messages from the teardown still pass through recordMessage.
        m_window = nullptr;
        m_app.reset();
        qInstallMessageHandler(g_previousHandler);
    }

    // Enter does nothing; a wrong key gives the one notice and leaves the field as typed.
    void wrongKeyKeepsTheInput()
    {
        QQuickItem *field = shown(QStringLiteral("adminKeyField"));
        QVERIFY(field);
        // The right key is used on purpose: if Enter did submit, the session would start checking
        // or accept it, and the two checks below would show that.
        field->setProperty("text", m_key);
        field->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Return);
        QTest::keyClick(m_window, Qt::Key_Enter);
        QVERIFY(!session()->property("checking").toBool());
        QVERIFY(!session()->property("keyAccepted").toBool());

        // The key without its last character, 35 of 36, so a comparison that stops at the shorter
        // length would let it in and fail the test.
        const QString wrong = m_key.left(m_key.size() - 1);
        enterKey(wrong);
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("Giriş başarısız: Yetkisiz Erişim Terminali."), 10000);
        QCOMPARE(field->property("text").toString(), wrong);
        QVERIFY(shown(QStringLiteral("adminKeyEntry")));
        QVERIFY(!shown(QStringLiteral("adminConsole")));

        // An empty key sends nothing.
        field->setProperty("text", QString());
        press(shown(QStringLiteral("adminSubmitButton")));
        QVERIFY(!session()->property("checking").toBool());
    }

    void rightKeyOpensTheTabs()
    {
        // The field was left empty by the test before; enterKey sets the whole text, so nothing
        // typed earlier matters.
        enterKey(m_key);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("adminConsole")), 10000);
        QVERIFY(!shown(QStringLiteral("adminKeyEntry")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(shown(QStringLiteral("adminTab%1").arg(i)));
        // Only the first screen is built (and loads) at first.
        QVERIFY(usersListed());
        QVERIFY(!shown(QStringLiteral("statsScreen")));
        QVERIFY(!shown(QStringLiteral("moderationScreen")));
    }

    // The approve button goes once the reloaded list marks the account approved, which can then sign in.
    void approveAPendingAccount()
    {
        const QString card = QStringLiteral("userCard_") + m_pendingNumber;
        QTRY_VERIFY(within(card, QStringLiteral("approveButton")));
        QVERIFY(!within(QStringLiteral("userCard_") + m_owner.userNumber, QStringLiteral("approveButton")));
        // Shows that sign-in is refused before the approval; otherwise the successful one at the
        // end would prove nothing.
        QVERIFY(m_server.signIn(QStringLiteral("waiting"), QStringLiteral("secret123"), QStringLiteral("TN-WAITING-0001")).token.isEmpty());

        press(within(card, QStringLiteral("approveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("Kullanıcı onaylandı!"), 10000);
        // The card may be away while the list reloads. Waiting for its title first makes sure the
        // missing button means an approved account, not a missing card.
        QTRY_VERIFY(within(card, QStringLiteral("userTitle")));
        QVERIFY(!within(card, QStringLiteral("approveButton")));
        QCOMPARE(serverUser(m_pendingNumber).value(QStringLiteral("isApproved")).toBool(), true);
        QVERIFY(!m_server.signIn(QStringLiteral("waiting"), QStringLiteral("secret123"), QStringLiteral("TN-WAITING-0001")).token.isEmpty());
    }

    void filterAndSearch()
    {
        QQuickItem *list = shown(QStringLiteral("usersList"));
        QVERIFY(list);
        const int all = list->property("count").toInt();
        // Setup made four accounts: owner, doomed, writer and waiting. The count is kept to
        // compare with once the filter and the search are cleared.
        QVERIFY(all >= 3);
        press(shown(QStringLiteral("filterChip_PENDING")));
        QTRY_COMPARE(list->property("count").toInt(), 0);  // the only pending account was approved
        press(shown(QStringLiteral("filterChip_ALL")));
        // Capitals against the name "owner": the search has to ignore case. None of the other
        // three names contains "own", so one row remains.
        shown(QStringLiteral("userSearchField"))->setProperty("text", QStringLiteral("OWN"));
        QTRY_COMPARE(list->property("count").toInt(), 1);
        QVERIFY(shown(QStringLiteral("userCard_") + m_owner.userNumber));
        shown(QStringLiteral("userSearchField"))->setProperty("text", QString());
        QTRY_COMPARE(list->property("count").toInt(), all);
    }

    // The devices dialog lists the account's devices; a removed one disappears from it and the server.
    void removeADevice()
    {
        press(within(QStringLiteral("userCard_") + m_owner.userNumber, QStringLiteral("devicesButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("deviceRow_TN-OWNER-TABLET")), 10000);
        QVERIFY(shown(QStringLiteral("deviceRow_") + m_owner.deviceId));
        QCOMPARE(shown(QStringLiteral("devicesDialogTitle"))->property("text").toString(), QStringLiteral("owner - Cihazlar"));
        // The time of last use varies between runs, so the check stops after "20", the first two
        // digits of the year.
        const QString subtitle = within(QStringLiteral("deviceRow_TN-OWNER-TABLET"), QStringLiteral("deviceSubtitle"))
                                     ->property("text").toString();
        QVERIFY2(subtitle.startsWith(QStringLiteral("ID: TN-OWNER-TABLET\nSon kullanım: 20")), qPrintable(subtitle));

        press(within(QStringLiteral("deviceRow_TN-OWNER-TABLET"), QStringLiteral("removeDeviceButton")));
        // The other row must be visible too; a dialog that is closed or still loading would also
        // lack the tablet's row.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("deviceRow_TN-OWNER-TABLET"))
                                     && shown(QStringLiteral("deviceRow_") + m_owner.deviceId), 10000);
        const auto r = m_server.request("GET", QStringLiteral("/admin/users/") + m_owner.userNumber + QStringLiteral("/devices"),
                                        {}, m_server.admin());
        QCOMPARE(r.json.toArray().size(), 1);

        // Removing the last one leaves the dialog's empty text.
        press(within(QStringLiteral("deviceRow_") + m_owner.deviceId, QStringLiteral("removeDeviceButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("noDevices")), 10000);
        QCOMPARE(shown(QStringLiteral("noDevices"))->property("text").toString(), QStringLiteral("Cihaz bulunamadı"));
        press(shown(QStringLiteral("devicesCloseButton")));
        // Waits until the dialog is gone, so the next test starts from the plain list.
        QTRY_VERIFY(!shown(QStringLiteral("noDevices")));
    }

    void deleteAnAccount()
    {
        const QString card = QStringLiteral("userCard_") + m_doomed.userNumber;
        QVERIFY(shown(card));
        press(within(card, QStringLiteral("deleteUserButton")));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("Kullanıcı silindi!"), 10000);
        // The list has to be back on screen as well, since during a reload the card is absent
        // whether or not the account was deleted.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("usersList")) && !shown(card), 10000);
        QVERIFY(serverUser(m_doomed.userNumber).isEmpty());
    }

    void statisticsTab()
    {
        shown(QStringLiteral("adminTabs"))->setProperty("currentIndex", 1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("uptimeTile")), 10000);
        // Read from the server after the tiles have appeared; no test step changes users or notes
        // in between, so the numbers can be compared exactly.
        const auto stats = m_server.request("GET", QStringLiteral("/admin/stats"), {}, m_server.admin()).json.toMap();
        QList<QQuickItem *> values;
        collectShown(shown(QStringLiteral("statsScreen")), QStringLiteral("statValue"), values);
        // The order of the tiles is checked along with their values, as the indexes below follow
        // collectShown's order. The value at index 3 is covered by this count alone.
        QCOMPARE(values.size(), 5);
        QCOMPARE(values.at(0)->property("text").toString(), QString::number(stats.value(QStringLiteral("totalUsers")).toInteger()));
        QCOMPARE(values.at(1)->property("text").toString(), QString::number(stats.value(QStringLiteral("pendingUsers")).toInteger()));
        QCOMPARE(values.at(2)->property("text").toString(), QString::number(stats.value(QStringLiteral("totalNotes")).toInteger()));
        // Time passes between the two readings, so only the form is checked: digits, a point and
        // one decimal. "0.3" passes, "0,3" and "12" do not.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d$")).match(values.at(4)->property("text").toString()).hasMatch());
    }

    // A flagged note is listed first; deleting it reloads the list without it.
    void moderationDelete()
    {
        const QString noteId = m_flaggedNoteId;
        shown(QStringLiteral("adminTabs"))->setProperty("currentIndex", 2);
        const QString card = QStringLiteral("moderationCard_") + noteId;
        QTRY_VERIFY_WITH_TIMEOUT(shown(card), 10000);
        QCOMPARE(within(card, QStringLiteral("moderationTitle"))->property("text").toString(), QStringLiteral("Cheap casino"));

        press(within(card, QStringLiteral("viewNoteButton")));
        QTRY_VERIFY(shown(QStringLiteral("moderationStatusLabel")));
        QCOMPARE(shown(QStringLiteral("moderationStatusLabel"))->property("text").toString(), QStringLiteral("Denetim durumu: Riskli"));
        press(shown(QStringLiteral("moderationCloseButton")));
        QTRY_VERIFY(!shown(QStringLiteral("moderationStatusLabel")));

        press(within(card, QStringLiteral("deleteNoteButton")));
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("İçerik sistemden temizlendi."), 10000);
        // With the spinner gone the reload has finished, so the missing card is the result and not
        // a passing state.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("moderationSpinner")) && !shown(card), 10000);
        // It was the only note: the empty text.
        QTRY_VERIFY(shown(QStringLiteral("moderationEmptyText")));
        QCOMPARE(shown(QStringLiteral("moderationEmptyText"))->property("text").toString(),
                 QStringLiteral("Şüpheli içerik bulunamadı"));

        // F5 loads the list again: a note written meanwhile appears.
        const QString later = writeNote(QStringLiteral("Later"), QStringLiteral("Plain text"));
        QVERIFY(!later.isEmpty());
        QTest::keyClick(m_window, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("moderationCard_") + later), 10000);
        // A second delete answered with 404 confirms that the server no longer has the note, not
        // just the list.
        QCOMPARE(m_server.request("DELETE", QStringLiteral("/admin/notes/") + noteId, {}, m_server.admin()).status, 404);
    }

    // Back returns to the login page; the next visit starts at key entry with an empty field.
    void backStartsOver()
    {
        press(shown(QStringLiteral("adminConsoleBackButton")));
        // Both pages can be visible during the transition, so the test waits for the old one to go
        // before it looks for the login button again.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")) && !shown(QStringLiteral("adminPage")), 10000);
        QVERIFY(openAdminPage());
        QVERIFY(!session()->property("keyAccepted").toBool());
        QCOMPARE(shown(QStringLiteral("adminKeyField"))->property("text").toString(), QString());
    }

    // A stopped server gives the key entry's one notice.
    void stoppedServerIsRefused()
    {
        m_server.stop();
        // The key is the right one, so the refusal can only come from the stopped server; the
        // notice is the same as for a wrong key.
        enterKey(m_key);
        QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("Giriş başarısız: Yetkisiz Erişim Terminali."), 15000);
        QVERIFY(shown(QStringLiteral("adminKeyEntry")));
        QVERIFY(m_server.start());
        shown(QStringLiteral("adminKeyField"))->setProperty("text", QString());
        press(shown(QStringLiteral("adminBackButton")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")) && !shown(QStringLiteral("adminPage")), 10000);
    }

    // After the page closed, the key is in none of the profile's or the session's files, nor in the log.
    void noKeyLeftBehind()
    {
        QTest::qWait(200);  // the popped page is destroyed after its transition
        // Some of these folders may lie inside others, which only means a file is read twice.
        const QStringList folders = {RunConfig::dataDir(), QDir::homePath(),
                                     qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"),
                                     qEnvironmentVariable("XDG_CACHE_HOME"), qEnvironmentVariable("XDG_RUNTIME_DIR")};
        // The search finds a planted copy (it can fail).
        {
            QFile planted(RunConfig::dataDir() + QStringLiteral("/planted.txt"));
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write(m_key.toUtf8());
            // Closing writes out the buffered bytes; before that the search might not find them.
            planted.close();
            QCOMPARE(filesHolding(RunConfig::dataDir(), m_key).size(), 1);
            // The copy has to go before the real search, which covers this same folder.
            QVERIFY(planted.remove());
        }
        for (const QString &folder : folders) {
            // An unset variable reads as an empty string, and QDir takes an empty path as the
            // working directory, which is not meant to be searched.
            if (folder.isEmpty() || !QDir(folder).exists())
                continue;
            const QStringList holding = filesHolding(folder, m_key);
            QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char(' '))));
        }
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(m_key), qPrintable(line));
    }
};

// Makes the application object and runs the slots. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAdminQml)
#include "test_admin_qml.moc"
