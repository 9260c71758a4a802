// The local store's notice: its wording for each state of the store, and the bar of the application frame
// over a real store file that another connection holds, then one that is damaged.
#include "app_context.h"
#include "cache/notes_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "l10n/app_strings.h"
#include "platform/run_config.h"
#include "screen_tests.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include "test_support.h"

// Refers to the module's plugin class so that the linker keeps it when the QML module is linked
// statically; without it the engine could not resolve the types that Main.qml uses.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

namespace {

// Builds a status by hand, so that wording() needs no store. With recovered set it fills in fixed
// values (258 changes, 7 items, one path), and the rows for recovered stores repeat these
// literally: change them here and those texts must change too.
StoreStatus status(StoreStatus::Mode mode, StoreStatus::Problem problem, bool recovered = false)
{
    StoreStatus s;
    s.mode = mode;
    s.problem = problem;
    s.recovered = recovered;
    if (recovered) {
        s.recoveredChanges = 258;
        s.recoveredItems = 7;
        s.damagedPath = QStringLiteral("/home/u/.local/share/tavrix.sqlite.damaged-20240101T100000");
    }
    return s;
}

} // namespace

// Two independent checks. wording() is a pure function of a status and a language.
// barOverTheFrame() drives the process-wide Store through two states, read-only and then
// recovered, and reads the result from the real window, so its steps depend on each other and on
// their order.
class TestStoreNoticeQml : public QObject
{
    Q_OBJECT

    test::TempProfile m_profile;
    // The options that the shared Store had before the tests; cleanupTestCase() puts them back.
    StoreOptions m_defaults;

private slots:
    // The profile gets a random suffix of 12 hex digits, so each run works on its own store file.
    // The server override points at the loopback address, which keeps the frame's requests on this
    // machine.
    void initTestCase()
    {
        test::prepareScreenTests();
        RunConfig::setProfile(QStringLiteral("notice-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        RunConfig::setServerOverride(QStringLiteral("http://127.0.0.1:9"));
        m_defaults = Store::instance().options();
        StoreOptions fast = m_defaults;
        // The bar test opens the store against a lock that is not released, so the waits are spent
        // in full; short ones keep the test quick.
        fast.openBusyTimeoutMs = 50;
        fast.openRetryWaitsMs = {10};
        Store::instance().setOptions(fast);
    }
    void cleanupTestCase() { Store::instance().setOptions(m_defaults); }
    // Runs after each test and each data row. The bar test switches to Turkish, and if it fails
    // there, this still brings English back.
    void cleanup() { S::setLanguage(QStringLiteral("en")); }

    void wording_data()
    {
        using M = StoreStatus::Mode;
        using P = StoreStatus::Problem;
        QTest::addColumn<StoreStatus>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        // A healthy store yields an empty text, not a reassuring one.
        QTest::newRow("ok") << status(M::normal, P::none) << "en" << QString();
        QTest::newRow("recovered")
            << status(M::normal, P::none, true) << "en"
            << "The local store on this device was damaged. 258 pending changes and 7 saved items were recovered. "
               "The damaged file was kept at /home/u/.local/share/tavrix.sqlite.damaged-20240101T100000.";
        // The text is a sentence for the mode followed by one for the problem; the bar test builds
        // the same pair from S.
        QTest::newRow("in use")
            << status(M::readOnly, P::busy) << "en"
            << "Changes cannot be saved on this device right now; your saved notes can still be read. The local "
               "store is in use by another program. Close that program, then restart the app.";
        QTest::newRow("full, unreadable")
            << status(M::temporary, P::full) << "en"
            << "Changes cannot be saved on this device right now and your saved notes cannot be read; changes made "
               "now are kept only until the app is closed. The disk is full. Free some disk space, then restart the "
               "app.";
        QTest::newRow("not writable")
            << status(M::readOnly, P::unavailable) << "de"
            << "Änderungen können auf diesem Gerät gerade nicht gespeichert werden; Ihre gespeicherten Notizen "
               "bleiben lesbar. Der lokale Speicher kann nicht zum Schreiben geöffnet werden. Prüfen Sie, ob sein "
               "Ordner existiert und beschreibbar ist, und starten Sie die App neu.";
        // The path stays one left-to-right run inside Arabic text.
        QTest::newRow("recovered, Arabic")
            << status(M::normal, P::none, true) << "ar"
            << "كان التخزين المحلي على هذا الجهاز تالفًا. تم استرداد 258 من التغييرات المعلقة و7 من العناصر المحفوظة. "
               "تم الاحتفاظ بالملف التالف في \u2066/home/u/.local/share/tavrix.sqlite.damaged-20240101T100000\u2069.";
        // Damaged and no new file could be made: both stories, in Japanese without blanks between them.
        QTest::newRow("recovered into memory")
            << status(M::temporary, P::unavailable, true) << "ja"
            << "この端末のローカルストアが破損していました。未送信の変更258件と保存済みの項目7件を復元しました。"
               "破損したファイルは /home/u/.local/share/tavrix.sqlite.damaged-20240101T100000 に保存されています。"
               "現在、この端末に変更を保存できず、保存済みのノートも読めません。今行った変更はアプリを閉じるまでしか保持"
               "されません。ローカルストアを書き込み用に開けません。フォルダーが存在し書き込み可能か確認してから、アプリを"
               "再起動してください。";
    }

    void wording()
    {
        QFETCH(StoreStatus, status);
        QFETCH(QString, language);
        QFETCH(QString, text);
        // S(language) picks the language explicitly, so the rows do not depend on the language of
        // the application.
        QCOMPARE(AppContext::storeNoticeText(status, S(language)), text);
    }

    // The frame shows the notice above every screen; the keyboard reaches its close button, which hides it
    // until the store's state changes. A damaged store later brings it back, in the application language.
    void barOverTheFrame()
    {
        // Must be the file the store itself opens: it is locked first and overwritten later.
        const QString file = QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite"));
        // Writing an empty list makes the store create its file, so there is a valid store to
        // lock. The reset then makes the next use open that file anew, this time against the lock.
        NotesCache::writeNotes({});
        StoreBootstrap::reset();
        const QString holder = QStringLiteral("holder");
        {
            // The inner scope ends the handle d before removeDatabase() further down, which warns
            // about handles still in use. The connection stays open under its name, and with it
            // the lock.
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
            d.setDatabaseName(file);
            QVERIFY(d.open());
            // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
            // statement.
            QVERIFY(QSqlQuery(d).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }

        QQmlApplicationEngine app;
        app.addImportPath(QStringLiteral("qrc:/qt/qml"));
        app.load(QUrl(QStringLiteral("qrc:/qt/qml/TavrixNotes/Main.qml")));
        // load() returns nothing; a QML error shows as an empty list, which constFirst() must not
        // meet.
        QCOMPARE(app.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(app.rootObjects().constFirst());
        QVERIFY(window);
        // Tab and active focus work only in an active window.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        auto *bar = window->findChild<QQuickItem *>(QStringLiteral("storeNotice"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(Store::instance().status().mode, StoreStatus::Mode::readOnly);
        QCOMPARE(AppContext::instance()->storeState(), QStringLiteral("readOnly"));
        auto *text = window->findChild<QQuickItem *>(QStringLiteral("storeNoticeText"));
        QCOMPARE(text->property("text").toString(), S::of().storeReadOnly() + u' ' + S::of().storeInUse());
        // The screens start below it.
        auto *gate = window->findChild<QQuickItem *>(QStringLiteral("rootGate"));
        // Checked first, because a bar of height 0 would let the next comparison pass without
        // moving anything.
        QVERIFY(bar->height() > 0);
        QCOMPARE(gate->y(), bar->y() + bar->height());

        auto *close = window->findChild<QQuickItem *>(QStringLiteral("storeNoticeClose"));
        QVERIFY(close);
        // Forty is an upper bound, not the expected number of stops: if Tab does not reach the
        // button, the loop ends and the next check fails.
        for (int i = 0; i < 40 && !close->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(close->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!bar->isVisible());
        // The screens take back the room; no gap stays where the bar was.
        QCOMPARE(gate->y(), 0.0);
        QVERIFY(AppContext::instance()->storeNotice().isEmpty());

        // The lock goes; the next open finds a damaged file instead.
        QSqlDatabase::database(holder).close();
        // Only after close(), and with no handle left; the file is then free to be overwritten.
        QSqlDatabase::removeDatabase(holder);
        StoreBootstrap::reset();
        {
            // Writes 15 bytes 300 times, 4500 in all, with no SQLite header. Truncating alone
            // would not do, since SQLite takes an empty file for a new database. The scope closes
            // the file, and so flushes it, before the store opens it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("not a database\n").repeated(300));
        }
        // Has to be announced before the message comes; the test also fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[Store\\] Could not open")));
        StoreBootstrap::ensureInitialized();
        // Read from the status, since the name of the kept file is not known beforehand.
        const QString aside = Store::instance().status().damagedPath;
        QVERIFY(QFile::exists(aside));
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(AppContext::instance()->storeState(), QStringLiteral("recovered"));
        // Nothing could be read from the overwritten file, so both counts are 0.
        QCOMPARE(text->property("text").toString(),
                 S::of().storeRecovered(0, 0) + u' ' + S::of().storeDamagedFileKept(aside));
        // The text on show follows the language although the store's state stays the same.
        AppContext::instance()->theme()->chooseLanguage(QStringLiteral("tr"));
        QTRY_COMPARE(text->property("text").toString(),
                     S(QStringLiteral("tr")).storeRecovered(0, 0) + u' ' + S(QStringLiteral("tr")).storeDamagedFileKept(aside));
        AppContext::instance()->theme()->chooseLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(TestStoreNoticeQml)
#include "test_store_notice_qml.moc"
