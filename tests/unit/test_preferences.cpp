/*
 * Checks how the theme and view-preference controllers load, change and store their settings.
 * Controllers built with false do not load by themselves, so a test can seed the store, attach
 * spies and then call the load. A second controller in the same profile plays the next start of
 * the program, since what it knows can only come from the store. SettingsCache seeds and reads
 * values without going through a controller, and Store is used directly to plant a value of the
 * wrong type. In each test the TempProfile comes before the controllers that use it.
 */
#include "cache/settings_cache.h"
#include "cache/store.h"
#include "l10n/app_strings.h"
#include "models/record_error.h"
#include "state/theme_controller.h"
#include "state/view_preferences_controller.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;

class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void freshInstallDefaults()
    {
        test::TempProfile profile;
        ThemeController theme(false);
        ViewPreferencesController view(false);
        // The spies are attached before the loads, so a signal sent from inside a load would be
        // counted.
        QSignalSpy themeSpy(&theme, &ThemeController::changed);
        QSignalSpy viewSpy(&view, &ViewPreferencesController::changed);
        theme.load();
        view.loadPreferences();

        QCOMPARE(theme.mode(), ThemeController::Mode::Dark);
        QVERIFY(!theme.hasAccentColor());
        QCOMPARE(theme.localeName(), QStringLiteral("tr_TR"));
        // S is asked through a static call, so this checks the language of the app's texts, not
        // just the controller's own locale.
        QCOMPARE(S::currentLanguage(), QStringLiteral("tr"));
        QCOMPARE(theme.syncWifiOnly(), false);
        QCOMPARE(theme.notificationsEnabled(), true);
        QCOMPARE(theme.spellCheckEnabled(), true);
        QCOMPARE(theme.autoSyncInterval(), 5);
        QCOMPARE(view.viewMode(), NotesViewMode::list);
        // Nothing visible changed, so nobody is told.
        QCOMPARE(themeSpy.count(), 0);
        QCOMPARE(viewSpy.count(), 0);
    }

    void autoLoadRunsAfterConstruction()
    {
        test::TempProfile profile;
        SettingsCache::writeThemeMode(QStringLiteral("light"));
        SettingsCache::writeViewMode(NotesViewMode::grid);
        // Without the false argument the controller queues its own load, which needs a running
        // event loop.
        ThemeController theme;
        ViewPreferencesController view;
        QCOMPARE(theme.mode(), ThemeController::Mode::Dark);  // defaults until the load has run
        QSignalSpy spy(&theme, &ThemeController::changed);
        // wait() runs the event loop, which lets the queued load happen. The spy can be attached
        // after construction because nothing is loaded before this point.
        QVERIFY(spy.wait(2000));
        QCOMPARE(theme.mode(), ThemeController::Mode::Light);
        // The two controllers load independently, so the view may still be on its default when the
        // theme's signal arrives. The check is retried instead of made once.
        QTRY_VERIFY(view.isGrid());
    }

    void storedThemeMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ThemeController::Mode>("mode");
        QTest::newRow("light") << "light" << ThemeController::Mode::Light;
        QTest::newRow("system") << "system" << ThemeController::Mode::System;
        QTest::newRow("dark") << "dark" << ThemeController::Mode::Dark;
        // Stored names are matched by exact case: "Light" counts as unknown and gives the default,
        // Dark, just as "sepia" does.
        QTest::newRow("capital Light") << "Light" << ThemeController::Mode::Dark;
        QTest::newRow("unknown") << "sepia" << ThemeController::Mode::Dark;
    }
    void storedThemeMode()
    {
        QFETCH(QString, stored);
        QFETCH(ThemeController::Mode, mode);
        test::TempProfile profile;
        SettingsCache::writeThemeMode(stored);
        ThemeController theme(false);
        theme.load();
        QCOMPARE(theme.mode(), mode);
    }

    void settersSurviveARestart()
    {
        test::TempProfile profile;
        {
            // The inner scope destroys this controller before the restart, so nothing held in
            // memory can help the second one.
            ThemeController theme(false);
            QSignalSpy spy(&theme, &ThemeController::changed);
            QSignalSpy lang(&theme, &ThemeController::languageChanged);
            theme.setMode(ThemeController::Mode::System);
            // The number is read as alpha, red, green, blue: 80, FF, 33, 66. fromRgba keeps the
            // alpha, where the QColor constructor taking a QRgb would make the colour opaque.
            theme.setAccentColor(QColor::fromRgba(0x80FF3366));
            theme.setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
            theme.setSyncWifiOnly(true);
            theme.setNotificationsEnabled(false);
            theme.setAutoSyncInterval(15);
            theme.setSpellCheckEnabled(false);
            // One signal for each of the seven setters, as every value differs from its default.
            QCOMPARE(spy.count(), 7);
            // Only the locale change sends languageChanged, and it carries the bare language code:
            // en_GB arrives as "en".
            QCOMPARE(lang.count(), 1);
            QCOMPARE(lang.at(0).at(0).toString(), QStringLiteral("en"));
            QCOMPARE(theme.localeName(), QStringLiteral("en_GB"));  // as chosen, for this run
            // The same value again: stored, but nothing visible changed.
            theme.setMode(ThemeController::Mode::System);
            QCOMPARE(spy.count(), 7);
        }
        // The region is not stored, so en_GB lasts only until the program ends.
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("en")));
        // As a number the colour is 2164208486, above the largest signed 32-bit value, so it has
        // to be kept in 64 bits to stay positive.
        QCOMPARE(SettingsCache::readAccentColor(), std::optional<qint64>(0x80FF3366));

        ThemeController restarted(false);
        QSignalSpy spy(&restarted, &ThemeController::changed);
        QSignalSpy lang(&restarted, &ThemeController::languageChanged);
        restarted.load();
        QCOMPARE(spy.count(), 1);  // once for the whole load
        // The stored "en" differs from the default "tr", so the load also announces a language
        // change.
        QCOMPARE(lang.count(), 1);
        QCOMPARE(restarted.mode(), ThemeController::Mode::System);
        QCOMPARE(restarted.accentColor(), std::optional<QColor>(QColor::fromRgba(0x80FF3366)));
        QCOMPARE(restarted.accentColor()->alpha(), 0x80);
        // The region is rebuilt from the stored code by writing it in capitals, so "en" comes back
        // as en_EN and not as the chosen en_GB.
        QCOMPARE(restarted.localeName(), QStringLiteral("en_EN"));
        QCOMPARE(restarted.languageCode(), QStringLiteral("en"));
        QCOMPARE(S::currentLanguage(), QStringLiteral("en"));
        QCOMPARE(S::of().cancel(), QStringLiteral("Cancel"));
        QCOMPARE(restarted.syncWifiOnly(), true);
        QCOMPARE(restarted.notificationsEnabled(), false);
        QCOMPARE(restarted.autoSyncInterval(), 15);
        QCOMPARE(restarted.spellCheckEnabled(), false);
    }

    void languageIsStoredCanonical_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("afterRestart");
        QTest::newRow("german") << "de_AT" << "de" << "de_DE";
        // The outdated code is replaced when it is stored, so the restart sees only "he".
        QTest::newRow("outdated hebrew code") << "iw" << "he" << "he_HE";
        // The rebuilt region need not be a real country: "zh" simply gives zh_ZH.
        QTest::newRow("chinese") << "zh_CN" << "zh" << "zh_ZH";
    }
    void languageIsStoredCanonical()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QFETCH(QString, afterRestart);
        test::TempProfile profile;
        ThemeController theme(false);
        theme.chooseLanguage(chosen);
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(stored));
        ThemeController restarted(false);
        restarted.load();
        QCOMPARE(restarted.localeName(), afterRestart);
    }

    void loadStopsAtAValueOfTheWrongType()
    {
        test::TempProfile profile;
        SettingsCache::writeThemeMode(QStringLiteral("light"));
        SettingsCache::writeLanguage(QStringLiteral("de"));
        SettingsCache::writeSyncWifiOnly(true);
        // A raw store write puts text where the load expects a number, which makes reading the
        // interval throw.
        Store::instance().write(QString::fromLatin1(SettingsCache::kBox), QStringLiteral("auto_sync_interval"),
                                QStringLiteral("ten"));
        ThemeController theme(false);
        QSignalSpy spy(&theme, &ThemeController::changed);
        // The load applies each value as it reads it. Mode, language and the Wi-Fi setting come
        // before the interval and stay applied, while the interval keeps its default of 5. The
        // changed signal comes at the end of the load, so the exception leaves it unsent.
        QVERIFY_THROWS_EXCEPTION(RecordError, theme.load());
        QCOMPARE(theme.mode(), ThemeController::Mode::Light);
        QCOMPARE(theme.localeName(), QStringLiteral("de_DE"));
        QCOMPARE(theme.syncWifiOnly(), true);
        QCOMPARE(theme.autoSyncInterval(), 5);
        QCOMPARE(spy.count(), 0);

        // A bad accent colour stops the load before the language.
        Store::instance().write(QString::fromLatin1(SettingsCache::kBox), QStringLiteral("accent_color"),
                                QStringLiteral("red"));
        // Mode is read before the accent colour and the language after it, so this controller has
        // the light mode but still the default Turkish locale. The bad interval is still stored,
        // but this load does not get that far.
        ThemeController second(false);
        QVERIFY_THROWS_EXCEPTION(RecordError, second.load());
        QCOMPARE(second.mode(), ThemeController::Mode::Light);
        QCOMPARE(second.localeName(), QStringLiteral("tr_TR"));
    }

    void writeFailureReachesTheCallerAfterTheChange()
    {
        test::TempProfile profile;
        ThemeController theme(false);
        ViewPreferencesController view(false);
        SettingsCache::ensureInitialized();
        Store::instance().close();  // every later write fails
        QSignalSpy changed(&theme, &ThemeController::changed);
        // The setter takes the new value, then writes, then signals. When the write throws, the
        // mode has already changed but nobody has been told.
        QVERIFY_THROWS_EXCEPTION(StoreError, theme.setMode(ThemeController::Mode::Light));
        QCOMPARE(theme.mode(), ThemeController::Mode::Light);
        QCOMPARE(changed.count(), 0);

        QSignalSpy failed(&theme, &ThemeController::storeFailed);
        // The choose variant does not let the exception out: it reports the failure through
        // storeFailed, and the new value stays in force for this run.
        theme.chooseAutoSyncInterval(30);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(theme.autoSyncInterval(), 30);

        QSignalSpy viewFailed(&view, &ViewPreferencesController::storeFailed);
        // toggle() reports a failed write by signal, like the choose methods, and the view still
        // switches from list to grid.
        view.toggle();
        QCOMPARE(viewFailed.count(), 1);
        QVERIFY(view.isGrid());
    }

    void viewToggle()
    {
        test::TempProfile profile;
        ViewPreferencesController view(false);
        QSignalSpy spy(&view, &ViewPreferencesController::changed);
        view.toggleViewMode();
        QVERIFY(view.isGrid());
        // Read straight from the cache after the toggle: the new mode is stored at once, not when
        // the controller goes away.
        QCOMPARE(SettingsCache::readViewMode(), NotesViewMode::grid);
        view.toggleViewMode();
        QCOMPARE(view.viewMode(), NotesViewMode::list);
        QCOMPARE(SettingsCache::readViewMode(), NotesViewMode::list);
        QCOMPARE(spy.count(), 2);

        // Leaves grid in the store, because list is the default and would not show that the
        // restarted controller read anything.
        view.setViewMode(NotesViewMode::grid);
        ViewPreferencesController restarted(false);
        restarted.loadPreferences();
        QCOMPARE(restarted.viewModeName(), QStringLiteral("grid"));
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop the queued loads need
// without opening a display.
QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
