// The settings and security pages' logic: the backup document and its file, storage figures, the texts
// made from settings and device records, and the desktop's language at first start.
#include "cache/notes_cache.h"
#include "l10n/app_strings.h"
#include "models/date_time.h"
#include "state/theme_controller.h"
#include "test_support.h"
#include "ui/security/device_list.h"
#include "ui/settings/settings_model.h"

#include <QCborMap>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;

namespace {

// Takes microseconds as well, because the export date is written in two forms depending on them.
DateTime local(int y, int mo, int d, int h, int mi, int s, int us)
{
    return *DateTime::fromFields(y, mo, d, h, mi, s, us, false);
}

// One note with every optional field and one with none.
QList<Note> twoNotes()
{
    Note full;
    full.id = 7;
    full.title = QStringLiteral("Plan \"A\"");
    full.content = QStringLiteral("line 1\nline 2 ş");
    // 6000 microseconds are 6 ms, which the cache form writes as ".006".
    full.createdAt = *DateTime::fromFields(2026, 1, 2, 3, 4, 5, 6000, true);
    full.color = QStringLiteral("blue");
    full.categoryId = QStringLiteral("work");
    full.isTrashed = true;
    full.trashedAt = *DateTime::fromFields(2026, 1, 3, 0, 0, 0, 0, true);
    full.dueDate = *DateTime::fromFields(2026, 2, 1, 9, 0, 0, 0, true);
    full.isReminderSet = true;
    full.isVoiceNote = true;
    full.audioPath = QStringLiteral("/a/rec.ogg");
    full.aiSummary = QStringLiteral("sum");
    full.imagePaths = QStringList{QStringLiteral("x.png"), QStringLiteral("y.png")};
    full.deviceId = QStringLiteral("TN-AAAAAA-BBBBBB-CCCC");
    full.deviceName = QStringLiteral("desk");
    Note bare;
    // A negative id and a null title are kept: the backup has -3 and an empty string, and leaves
    // out the members that have no value.
    bare.id = -3;
    bare.title = QString();
    bare.content = QStringLiteral("c");
    bare.createdAt = *DateTime::fromFields(2026, 1, 2, 3, 4, 5, 0, true);
    return {full, bare};
}

// The backup of twoNotes().
const char kTwoNotesBackup[] =
    "{\n"
    "  \"exportDate\": \"2026-01-31T14:25:01.123456\",\n"
    "  \"appVersion\": \"1.0.0\",\n"
    "  \"totalNotes\": 2,\n"
    "  \"notes\": [\n"
    "    {\n"
    "      \"id\": 7,\n"
    "      \"title\": \"Plan \\\"A\\\"\",\n"
    "      \"content\": \"line 1\\nline 2 ş\",\n"
    "      \"createdAt\": \"2026-01-02T03:04:05.006Z\",\n"
    "      \"color\": \"blue\",\n"
    "      \"categoryId\": \"work\",\n"
    "      \"isArchived\": false,\n"
    "      \"isTrashed\": true,\n"
    "      \"trashedAt\": \"2026-01-03T00:00:00.000Z\",\n"
    "      \"dueDate\": \"2026-02-01T09:00:00.000Z\",\n"
    "      \"isReminderSet\": true,\n"
    "      \"isVoiceNote\": true,\n"
    "      \"audioPath\": \"/a/rec.ogg\",\n"
    "      \"aiSummary\": \"sum\",\n"
    "      \"imagePaths\": [\n"
    "        \"x.png\",\n"
    "        \"y.png\"\n"
    "      ],\n"
    "      \"deviceId\": \"TN-AAAAAA-BBBBBB-CCCC\",\n"
    "      \"deviceName\": \"desk\"\n"
    "    },\n"
    "    {\n"
    "      \"id\": -3,\n"
    "      \"title\": \"\",\n"
    "      \"content\": \"c\",\n"
    "      \"createdAt\": \"2026-01-02T03:04:05.000Z\",\n"
    "      \"isArchived\": false,\n"
    "      \"isTrashed\": false,\n"
    "      \"isReminderSet\": false,\n"
    "      \"isVoiceNote\": false\n"
    "    }\n"
    "  ]\n"
    "}";

} // namespace

// Most tests here call static functions that turn a value into a text, with fixed inputs and a
// fixed now. Those that touch the cache or the stored settings open a temporary profile first. The
// zone is UTC, so local and UTC fields read the same, and the language is English, which the
// expected texts rely on; a test that changes the language has to set it back.
class TestUiSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        // The language is a process-wide setting of S, not a property of the models, so it is
        // fixed once here.
        S::setLanguage(QStringLiteral("en"));
    }

    // The whole document for two notes: members and their order, the export date's two forms, two-blank
    // indentation, and each note exactly in its cache form.
    void backupDocument()
    {
        const QList<Note> notes = twoNotes();
        // 123456 microseconds do not fit in whole milliseconds, so the export date gets six
        // digits. The notes' own times stay in milliseconds with a Z.
        const QByteArray doc = SettingsModel::backupDocument(notes, local(2026, 1, 31, 14, 25, 1, 123456), QStringLiteral("1.0.0"));
        const QByteArray expected = kTwoNotesBackup;
        QCOMPARE(doc, expected);
        // It reads back as the same notes.
        const QJsonArray read = QJsonDocument::fromJson(doc).object().value(QStringLiteral("notes")).toArray();
        QCOMPARE(read.size(), 2);
        // Also proves that members left out of the second note read back as unset, not as empty
        // values.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(Note::fromJson(read.at(i).toObject()), notes.at(i));

        // Without microseconds: milliseconds only, no zone designator.
        const QByteArray whole = SettingsModel::backupDocument(notes, local(2026, 1, 31, 14, 25, 1, 5000), QString());
        QVERIFY(whole.startsWith("{\n  \"exportDate\": \"2026-01-31T14:25:01.005\",\n  \"appVersion\": \"\",\n"));
        // The file name goes down to the second and drops the fraction without rounding: 01.999999
        // s stays 01.
        QCOMPARE(SettingsModel::backupFileNameFor(local(2026, 1, 31, 14, 25, 1, 999999)),
                 QStringLiteral("tavrix_notes_backup_20260131_142501.json"));
    }

    // From the cache to the clipboard, and an empty cache that leaves the clipboard alone.
    void exportToClipboard()
    {
        // Gives the test a cache of its own, empty at first, which the first export below depends
        // on.
        test::TempProfile profile;
        SettingsModel model;
        // Loads the version that the backup carries and that is compared with model.appVersion()
        // further down.
        model.loadAppInfo();
        QSignalSpy ready(&model, &SettingsModel::exportReady);
        QSignalSpy messages(&model, &SettingsModel::message);
        QClipboard *clipboard = QGuiApplication::clipboard();
        // A known text, so that the failed export can be shown to have left the clipboard as it
        // was.
        clipboard->setText(QStringLiteral("kept"));

        QVERIFY(!model.exportNotes());
        QCOMPARE(clipboard->text(), QStringLiteral("kept"));
        QCOMPARE(ready.count(), 0);
        QCOMPARE(messages.count(), 1);
        // A message signal carries the text first and its kind second; saveBackupToFile() checks
        // the kind.
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("No notes found to export"));

        NotesCache::writeNotes(twoNotes());
        QVERIFY(model.exportNotes());
        const QJsonObject doc = QJsonDocument::fromJson(clipboard->text().toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("totalNotes")).toInt(), 2);
        QCOMPARE(doc.value(QStringLiteral("appVersion")).toString(), model.appVersion());
        QCOMPARE(Note::fromJson(doc.value(QStringLiteral("notes")).toArray().at(0).toObject()), twoNotes().at(0));
        // The export uses the real time here, so it is only checked that the date can be parsed;
        // its exact form is covered by backupDocument().
        QVERIFY(DateTime::parse(doc.value(QStringLiteral("exportDate")).toString()));
        QCOMPARE(ready.count(), 1);
        // The signal carries the number of notes, then the proposed file name.
        QCOMPARE(ready.at(0).at(0).toInt(), 2);
        QVERIFY(ready.at(0).at(1).toString().startsWith(QStringLiteral("tavrix_notes_backup_")));
        QCOMPARE(ready.at(0).at(1).toString(), model.backupFileName());
    }

    // "Save as file": the whole backup or, when the file cannot be written, nothing and a message.
    void saveBackupToFile()
    {
        test::TempProfile profile;
        QTemporaryDir dir;
        SettingsModel model;
        QSignalSpy messages(&model, &SettingsModel::message);
        NotesCache::writeNotes(twoNotes());
        QVERIFY(model.exportNotes());
        // The clipboard text of this export is the reference: the saved file has to match it byte
        // for byte.
        const QByteArray backup = QGuiApplication::clipboard()->text().toUtf8();

        const QString target = dir.filePath(QStringLiteral("backup.json"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The target already exists with other content, so the save has to replace it entirely.
        // The close below puts the text on disk before that.
        old.write("older backup");
        old.close();
        QVERIFY(model.saveBackup(QUrl::fromLocalFile(target)));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), backup);
        QCOMPARE(messages.last().at(1).toString(), QStringLiteral("success"));

        // A folder that does not exist (its "parent" is a file): refused, nothing is written anywhere.
        const QString impossible = target + QStringLiteral("/inside.json");
        // A path below a regular file cannot be created, whatever rights the user has, so the
        // failure does not depend on the machine.
        QVERIFY(!model.saveBackup(QUrl::fromLocalFile(impossible)));
        QCOMPARE(messages.last().at(1).toString(), QStringLiteral("error"));
        // Only the fixed beginning is compared; what follows it gives the cause of the failure.
        QVERIFY(messages.last().at(0).toString().startsWith(QStringLiteral("The backup could not be saved: ")));
        // Hidden files are listed too, so a leftover temporary file would also fail the test.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("backup.json")});
        // The first readAll() left the position at the end of the file; without going back the
        // second would return nothing.
        QVERIFY(saved.seek(0));
        QCOMPARE(saved.readAll(), backup);
    }

    void storageStatistics()
    {
        // The size is an estimate of 2 KB per note, not a measurement: 10 notes give 20.0 KB
        // however long they are.
        QCOMPARE(SettingsModel::cacheSizeText(0), QStringLiteral("~0.0 KB"));
        QCOMPARE(SettingsModel::cacheSizeText(1), QStringLiteral("~2.0 KB"));
        QCOMPARE(SettingsModel::cacheSizeText(10), QStringLiteral("~20.0 KB"));

        test::TempProfile profile;
        SettingsModel model;
        QVERIFY(!model.statsLoaded());
        // 2 + 2 + 1 = 5 notes with repeated ids. The figure counts entries, not distinct ids, and
        // 5 * 2 KB gives the size below.
        NotesCache::writeNotes(twoNotes() + twoNotes() + QList<Note>{twoNotes().at(0)});
        model.loadStorageStats();
        // Loading is finished when the call returns, so no signal has to be waited for.
        QVERIFY(model.statsLoaded());
        QVERIFY(!model.statsLoading());
        QCOMPARE(model.totalNotes(), 5);
        QCOMPARE(model.cacheSize(), QStringLiteral("~10.0 KB"));
    }

    void syncIntervalLabels_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("label");
        // The singular has its own form; the next row has the plural.
        QTest::newRow("1") << 1 << "Every 1 minute";
        QTest::newRow("30") << 30 << "Every 30 minutes";
        // Sixty minutes is written as an hour and without "Every".
        QTest::newRow("60 in the list") << 60 << "1 hour";
    }
    void syncIntervalLabels()
    {
        QFETCH(int, minutes);
        QFETCH(QString, label);
        QCOMPARE(SettingsModel::syncIntervalLabel(minutes), label);
    }

    void friendlyError_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("support");
        // The kind in brackets marks a connection failure; such errors show the support text
        // instead of the general one.
        QTest::newRow("connection error kind")
            << "ApiException(deleteAccount): HTTP DELETE /auth/account failed [connectionError]" << true;
        QTest::newRow("socket error") << "SocketError: host unreachable" << true;
        // The words are matched without regard to case.
        QTest::newRow("refused, any case") << "Connection Refused by peer" << true;
        // The server answered, with a status, so this is not a connection failure and gets the
        // general text.
        QTest::newRow("status") << "ApiException(deleteAccount): HTTP DELETE /auth/account failed (500)" << false;
        // A time-out while receiving does not count as a connection failure either.
        QTest::newRow("time-out") << "HTTP DELETE /auth/account failed [receiveTimeout]" << false;
        QTest::newRow("empty") << "" << false;
    }
    void friendlyError()
    {
        QFETCH(QString, error);
        QFETCH(bool, support);
        QCOMPARE(SettingsModel::friendlyError(error), support ? S::of().supportEmail() : S::of().error());
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("secure") << "https://notes.example.com/api" << "notes.example.com/api";
        QTest::newRow("plain with port") << "http://127.0.0.1:5080" << "127.0.0.1:5080";
        // The scheme is removed wherever it occurs, not just at the start, and both schemes are
        // handled.
        QTest::newRow("every https first, then http") << "https://a/https://b/http://c" << "a/b/c";
        QTest::newRow("no scheme") << "notes.local" << "notes.local";
    }
    void serverAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(SettingsModel::serverAddress(url), shown);
    }

    void deviceTitle_data()
    {
        QTest::addColumn<QCborMap>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << QCborMap{{QStringLiteral("deviceName"), QStringLiteral("desk")}} << "desk";
        // A missing name, an empty one and a CBOR null (the next two rows) all end in the same
        // placeholder, so an entry in the list has a title in each of these cases.
        QTest::newRow("missing") << QCborMap{{QStringLiteral("deviceId"), QStringLiteral("x")}} << "Unknown Terminal";
        QTest::newRow("empty") << QCborMap{{QStringLiteral("deviceName"), QString()}} << "Unknown Terminal";
        QTest::newRow("null") << QCborMap{{QStringLiteral("deviceName"), QCborValue(QCborValue::Null)}} << "Unknown Terminal";
    }
    void deviceTitle()
    {
        QFETCH(QCborMap, entry);
        QFETCH(QString, title);
        QCOMPARE(DeviceList::title(entry), title);
    }

    // The security page writes the time as the text gives it; the settings page converts it to local time
    // (UTC here) in the language's own form.
    void deviceDates_data()
    {
        QTest::addColumn<QCborValue>("stamp");
        QTest::addColumn<QString>("seen");
        // Day, month and hour are written without a leading zero, minutes with two digits: 09:07
        // becomes 9:07 and 00:05 becomes 0:05.
        QTest::newRow("utc") << QCborValue(QStringLiteral("2026-03-05T09:07:00Z")) << "5.3.2026 9:07";
        // Converted to UTC this would be 20:59; the text keeps 23:59. The seconds are dropped, not
        // rounded up into the next year.
        QTest::newRow("offset kept as written") << QCborValue(QStringLiteral("2026-12-31T23:59:59.999+03:00"))
                                                << "31.12.2026 23:59";
        QTest::newRow("no zone") << QCborValue(QStringLiteral("2026-10-15T00:05:00")) << "15.10.2026 0:05";
        // A default QCborValue is undefined, as for a key that is absent from a map. The time
        // shown is then the now passed in by the test.
        QTest::newRow("missing: now") << QCborValue() << "1.2.2027 8:04";
        // A text that cannot be parsed is shown as it is.
        QTest::newRow("not a date") << QCborValue(QStringLiteral("yesterday")) << "yesterday";
    }
    void deviceDates()
    {
        QFETCH(QCborValue, stamp);
        QFETCH(QString, seen);
        QCOMPARE(DeviceList::seenText(stamp, local(2027, 2, 1, 8, 4, 0, 0)), seen);
    }

    void settingsDeviceDate()
    {
        // Both times are present and lastUsedAt wins; the much older lastSeenAt would show at once
        // if it were taken.
        const QCborMap used{{QStringLiteral("lastUsedAt"), QStringLiteral("2026-03-05T09:07:00Z")},
                            {QStringLiteral("lastSeenAt"), QStringLiteral("2020-01-01T00:00:00Z")}};
        // Here the hour has two digits (09:07), unlike on the security page, and the order of day
        // and month depends on the language.
        QCOMPARE(DeviceList::accessText(used, QStringLiteral("en")), S(QStringLiteral("en")).lastAccess(QStringLiteral("3/5/2026 09:07")));
        QCOMPARE(DeviceList::accessText(used, QStringLiteral("de")), S(QStringLiteral("de")).lastAccess(QStringLiteral("5.3.2026 09:07")));
        // Without lastUsedAt the last-seen time takes its place; with neither (below) the text is
        // empty.
        const QCborMap seenOnly{{QStringLiteral("lastSeenAt"), QStringLiteral("2026-03-05T09:07:00Z")}};
        QCOMPARE(DeviceList::accessText(seenOnly, QStringLiteral("en")), S(QStringLiteral("en")).lastAccess(QStringLiteral("3/5/2026 09:07")));
        QCOMPARE(DeviceList::accessText(QCborMap{}, QStringLiteral("en")), QString());
    }

    void currentLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tr") << "tr" << "tr";
        QTest::newRow("zh") << "zh" << "zh";
        QTest::newRow("ar") << "ar" << "ar";
        // A language that is not offered falls back to English, and so does an empty code.
        QTest::newRow("other language") << "pt" << "en";
        QTest::newRow("outdated code of another") << "iw" << "en";
        QTest::newRow("nothing") << "" << "en";
    }
    void currentLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        const int index = SettingsModel::languageIndex(code);
        // The index is used directly in the list of supported languages, so languageIndex() has to
        // return a valid one even for an unknown code.
        QCOMPARE(QString::fromLatin1(SettingsModel::supportedLanguages().at(index).code), shown);
    }

    void desktopLanguage_data()
    {
        QTest::addColumn<QStringList>("env");  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        QTest::addColumn<QString>("language");  // empty: none
        // Region and character set are cut off: de_AT.UTF-8 gives de. A modifier such as @euro
        // goes the same way two rows below.
        QTest::newRow("LANG") << QStringList{"", "", "", "de_AT.UTF-8"} << "de";
        QTest::newRow("LC_MESSAGES over LANG") << QStringList{"", "", "ja_JP.UTF-8", "de_DE.UTF-8"} << "ja";
        QTest::newRow("LC_ALL over all") << QStringList{"", "fr_FR@euro", "ja_JP", "de_DE"} << "fr";
        // LANGUAGE is a list in order of preference and comes before LANG. The unsupported pt_BR
        // is skipped and es, the next entry, is taken.
        QTest::newRow("LANGUAGE list, first known") << QStringList{"pt_BR:es:en", "", "", "pt_BR.UTF-8"} << "es";
        // LANGUAGE counts only when the locale itself is not C, so its "de" is ignored and no
        // language is found.
        QTest::newRow("LANGUAGE ignored under C") << QStringList{"de", "", "", "C.UTF-8"} << "";
        QTest::newRow("unsupported") << QStringList{"", "", "", "pt_BR.UTF-8"} << "";
        QTest::newRow("nothing set") << QStringList{"", "", "", ""} << "";
    }
    void desktopLanguage()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, language);
        // The same order as the four strings in each row; the position of a name here is the index
        // into env.
        const QList<QByteArray> names{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        // The lookup is passed in, so no real environment variable is changed. A name outside the
        // list would give index -1, for which value() returns an empty string, the same as unset.
        const auto found = ThemeController::desktopLanguage([&](const char *name) {
            return env.value(int(names.indexOf(QByteArray(name))));
        });
        // "No language" is compared as an empty string, since the rows cannot hold an absent
        // value.
        QCOMPARE(found.value_or(QString()), language);
    }

    // At first start the desktop's language is taken (not stored); a stored choice wins over it.
    void firstStartInDesktopLanguage()
    {
        // Kept to be put back at the end, because the environment belongs to the whole process.
        const QByteArray before = qgetenv("LANG");
        qputenv("LANG", "de_DE.UTF-8");
        {
            // The profile lives in its own block, so it and both controllers are gone before the
            // environment and the language are restored.
            test::TempProfile profile;
            ThemeController first(false);
            first.load();
            QCOMPARE(first.languageCode(), QStringLiteral("de"));
            QCOMPARE(S::currentLanguage(), QStringLiteral("de"));
            // An explicit choice is stored in the profile, unlike the desktop's language. The
            // second controller reads the same profile with LANG still German and must come up in
            // French.
            first.setLocale(QLocale(QStringLiteral("fr")));
            ThemeController second(false);
            second.load();
            QCOMPARE(second.languageCode(), QStringLiteral("fr"));
        }
        qputenv("LANG", before);
        // The language set by the controllers outlives them, so it is returned to what
        // initTestCase() chose.
        S::setLanguage(QStringLiteral("en"));
    }
};

// Not the guiless variant: the clipboard used by the export tests needs a QGuiApplication.
QTEST_MAIN(TestUiSettings)
#include "test_ui_settings.moc"
