#include "l10n/app_strings.h"
#include "l10n/category_names.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using tavrix::S;

namespace {

// Positions in Entry::texts, in the order of S::languageCodes(). A language inserted in the middle
// shifts the ones after it, and these numbers must follow.
constexpr int ar = 0, de = 1, en = 2, es = 3, fr = 4, ja = 5, tr = 6, zh = 7;

// Decoding turns invalid UTF-8 into U+FFFD, the character that tableIsComplete() searches for.
QString textOf(const S::Entry &e, int lang) { return QString::fromUtf8(e.texts[size_t(lang)]); }

// Texts that stay as in English: words that are the same by nature in that language, and the fixed parts
// of the version lines. Key -> languages.
const QHash<QString, QList<int>> &sameAsEnglish()
{
    static const QHash<QString, QList<int>> allowed = {
        {QStringLiteral("ok"), {de, fr, ja}},
        {QStringLiteral("dashboard"), {de}},
        {QStringLiteral("error"), {es}},
        {QStringLiteral("notes"), {fr}},
        {QStringLiteral("catIdeas"), {es}},
        {QStringLiteral("catPersonal"), {es}},
        {QStringLiteral("general"), {es}},
        {QStringLiteral("menuSection"), {fr}},
        {QStringLiteral("notifications"), {fr}},
        {QStringLiteral("imageFiles"), {fr}},
        {QStringLiteral("offline"), {de}},
        {QStringLiteral("online"), {de}},
        {QStringLiteral("status"), {de}},
        {QStringLiteral("supportEmail"), {de}},
        {QStringLiteral("footerVersion"), {de, es, fr, tr}},
        {QStringLiteral("versionInfo"), {de, fr}},
    };
    return allowed;
}

} // namespace

class TestStrings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, failed ones too. Without it the
    // Japanese set by currentLanguageNotifies() would leak into later tests.
    void cleanup() { S::setLanguage(QStringLiteral("en")); }

    void tableIsComplete()
    {
        const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z]+)\\}"));
        QSet<QString> keys;
        int plain = 0, withParams = 0;
        for (const S::Entry &e : S::table()) {
            const QString key = QString::fromLatin1(e.key);
            QVERIFY2(!keys.contains(key), qPrintable(key));
            keys.insert(key);
            (e.params.isEmpty() ? plain : withParams)++;
            QCOMPARE(e.params.size(), e.intParams.size());
            for (int lang = 0; lang < S::languageCount; ++lang) {
                const QString text = textOf(e, lang);
                const QString where = key + u'/' + QString::fromLatin1(S::languageCodes()[size_t(lang)]);
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where));
                QVERIFY2(!text.contains(u'\uFFFD'), qPrintable(where));
                // Exactly the key's parameters, each once, and no stray braces.
                QStringList found;
                for (auto it = placeholder.globalMatch(text); it.hasNext();)
                    found << it.next().captured(1);
                QStringList expected = e.params;
                found.sort();
                expected.sort();
                QVERIFY2(found == expected, qPrintable(where + u": "_qs + text));
                QCOMPARE(text.count(u'{'), found.size());
                QCOMPARE(text.count(u'}'), found.size());
            }
        }
        // The system's 344 and 20 texts, and the client's own: loginNotRemembered, adminUnavailable,
        // logoutPendingWarning, systemPasswordTitle, wrongPassword, changeNotSavedOnDevice, noteKeptAsNewNote, the local
        // store's notice (storeReadOnly, storeTemporary, storeInUse, storeDiskFull, storeCannotWrite,
        // storeRecovered, storeDamagedFileKept) and the refused sign-in's (sessionExpiredNotice,
        // otherAccountChangesTitle, discardAndSignIn, otherAccountChanges), the backup file's
        // (saveAsFile, backupSaved, backupSaveFailed), the calendar's view switch
        // (calendarMonthView, calendarTwoWeeksView, calendarWeekView), the reminder notification's action
        // (openNote), the assistant's answer actions (copyAnswer, saveAnswerAsNote, answerSavedAsNote), the
        // image picker's filter (imageFiles), the notices' undo, the recovered editor text (draftsRecovered),
        // the change of a note deleted elsewhere (noteKeptAsNewNote), the conflict copy (conflictCopySuffix,
        // conflictCopyKept), the singular rows of eight counted texts (daysAgoOne, ...), and note history's
        // (noteHistory, the six sources historySavedHere ... historyRestored, historyTitleChanged,
        // historyNoWordsChanged, historyVersionDamaged, historyEmpty, historyChangesSince, historyPickVersion,
        // historySameAsNow, versionRestored, deletedWithHistory, restoreAsNewNote, restoredAsNewNote;
        // historyWordsChanged, historyKeptUntil), the spelling's switch and menu entries (checkSpelling,
        // addToDictionary, spellingLanguage, spellingLanguageAutomatic), the shortcuts sheet (keyboardShortcuts,
        // shortcutSearch, shortcutSave, shortcutAssistant, shortcutPreview, shortcutClose, shortcutPressButton,
        // shortcutQuit, shortcutHelp),
        // the refused dropped file (droppedFileRefused), the names screen readers give to glyph buttons and
        // colours (saveNote, recordVoice, addImages, transcribeAudioFile, showPassword, hidePassword,
        // switchToLightTheme, switchToDarkTheme, accentPurple, accentCyan, accentAmber, accentRaspberry,
        // accentEmerald, showPrevious, showNext, sendMessage), the long note's preview (previewShortened),
        // the reminder picker (reminderMenu, laterToday, tomorrowMorning, nextWeek,
        // pickDateAndTime, setReminder, removeReminder, reminderSet, reminderRemoved, reminderInPast,
        // newNoteOnThisDay), the export and import of notes (exportNotesMenu, exportNotesSubtitle,
        // importNotesMenu, importNotesSubtitle, exportFormat, chooseFolder, importFromFolder, importFromEnex,
        // exportingNotes, importingNotes, exportFinished, importFinished, exportCancelled, importCancelled,
        // importQueuedOffline, a skip* text per reason a file or note was left out, and with a parameter
        // notesImportedCount, notesExportedCount, skippedCount, uploadsFailedCount), printing (printNote,
        // printFailed, shortcutPrint), the editor's export of its note (exportNote) and the header words of
        // exported HTML and PDF (exportCreated, exportDue), the spelling language (spellingLanguage,
        // spellingLanguageAutomatic) and the sync page's conflict copies (conflictCopiesTitle, conflictCopiesHint).
        QCOMPARE(plain, 468);
        QCOMPARE(withParams, 40);
    }

    void everyLanguageIsTranslated()
    {
        for (const S::Entry &e : S::table()) {
            const QString key = QString::fromLatin1(e.key);
            const QString english = textOf(e, en);
            // A key that is not listed gives an empty list, so every other language must then
            // differ from English.
            const QList<int> allowed = sameAsEnglish().value(key);
            for (int lang = 0; lang < S::languageCount; ++lang) {
                if (lang == en)
                    continue;
                const bool same = textOf(e, lang) == english;
                const QString where = key + u'/' + QString::fromLatin1(S::languageCodes()[size_t(lang)]);
                // Fails in both directions, so an exception that no longer applies has to be
                // removed from the list.
                QVERIFY2(same == allowed.contains(lang), qPrintable(where + u": "_qs + textOf(e, lang)));
            }
        }
    }

    void scriptsAndQuotingMatchTheLanguage()
    {
        // Looks at single UTF-16 units, so a character stored as a surrogate pair is not
        // recognised. One matching character is enough.
        const auto hasScript = [](const QString &text, QChar::Script script) {
            for (const QChar c : text)
                if (c.script() == script)
                    return true;
            return false;
        };
        for (const S::Entry &e : S::table()) {
            const QString key = QString::fromLatin1(e.key);
            // A text in the wrong language column would usually lack the script. Japanese is not
            // checked this way, since its "ok" stays as in English.
            QVERIFY2(hasScript(textOf(e, ar), QChar::Script_Arabic), qPrintable(key));
            QVERIFY2(hasScript(textOf(e, zh), QChar::Script_Han), qPrintable(key));
            // A quoted name: 「」 in Japanese, “” in Chinese, never ASCII quotes.
            if (textOf(e, en).contains(u'"')) {
                // Runs only for rows whose English text has quotes; both the opening and the
                // closing mark must be there.
                QVERIFY2(textOf(e, ja).contains(u'「') && textOf(e, ja).contains(u'」')
                             && !textOf(e, ja).contains(u'"'), qPrintable(key));
                QVERIFY2(textOf(e, zh).contains(u'“') && textOf(e, zh).contains(u'”')
                             && !textOf(e, zh).contains(u'"'), qPrintable(key));
            }
        }
    }

    void givenTextsAreVerbatim()
    {
        struct Case { const char *lang; QString cancel, daysAgo3, retry5, trash; };
        const QList<Case> cases = {
            {"ar", u"إلغاء"_qs, u"منذ 3 أيام"_qs, u"إعادة المحاولة خلال: ~5 ثانية"_qs,
             u"هل تريد نقل الملاحظة \"X\" إلى سلة المهملات؟"_qs},
            {"de", u"Abbrechen"_qs, u"vor 3 Tagen"_qs, u"Wiederholen in: ~5s"_qs,
             u"Möchten Sie die Notiz \"X\" in den Papierkorb verschieben?"_qs},
            {"en", u"Cancel"_qs, u"3 days ago"_qs, u"Retry in: ~5s"_qs,
             u"Do you want to move the note \"X\" to trash?"_qs},
            {"es", u"Cancelar"_qs, u"hace 3 días"_qs, u"Reintentar en: ~5s"_qs,
             u"¿Quieres mover la nota \"X\" a la papelera?"_qs},
            {"fr", u"Annuler"_qs, u"il y a 3 jours"_qs, u"Réessayer dans : ~5s"_qs,
             u"Voulez-vous déplacer la note \"X\" vers la corbeille ?"_qs},
            {"ja", u"キャンセル"_qs, u"3日前"_qs, u"再試行まで：約5秒"_qs, u"ノート「X」をゴミ箱に移動しますか？"_qs},
            {"tr", u"İptal"_qs, u"3 gün önce"_qs, u"Tekrar denemeye: ~5s"_qs,
             u"\"X\" notunu çöp kutusuna taşımak istiyor musun?"_qs},
            {"zh", u"取消"_qs, u"3天前"_qs, u"重试剩余时间：约5秒"_qs, u"您想将笔记“X”移至回收站吗？"_qs},
        };
        for (const Case &c : cases) {
            // The object carries its own language, so the program's current one need not be
            // changed.
            const S s{QString::fromLatin1(c.lang)};
            QCOMPARE(s.cancel(), c.cancel);
            // Three avoids the singular row, so this checks the table's main text.
            QCOMPARE(s.daysAgo(3), c.daysAgo3);
            QCOMPARE(s.retryInSeconds(5), c.retry5);
            QCOMPARE(s.moveToTrashConfirm(u"X"_qs), c.trash);
        }
    }

    void versionLines()
    {
        // Only these three languages translate the word in the footer; the others fall back to
        // "BUILD" in the lookup below.
        const QHash<QString, QString> build = {{u"ar"_qs, u"بناء"_qs}, {u"ja"_qs, u"ビルド"_qs},
                                               {u"zh"_qs, u"编译版本"_qs}};
        for (const char *code : S::languageCodes()) {
            const S s{QString::fromLatin1(code)};
            const QString word = build.value(s.languageCode(), u"BUILD"_qs);
            QCOMPARE(s.footerVersion(u"1.4.2"_qs, u"87"_qs), u"TAVRIX NOTES v1.4.2 ("_qs + word + u" 87)"_qs);
            const QString info = s.versionInfo(u"1.4.2"_qs, u"87"_qs);
            // Checked loosely, since the words around the version differ by language; the version
            // must appear and the line must end with the build number.
            QVERIFY2(info.contains(u"1.4.2") && info.endsWith(u" 87)"), qPrintable(info));
            // "(Build 87)" must appear in exactly the languages missing from the map above, and
            // must not appear in Arabic, Japanese or Chinese.
            QCOMPARE(info.contains(u"(Build 87)"), !build.contains(s.languageCode()));
        }
    }

    void unknownCodesFallBackToEnglish_data()
    {
        QTest::addColumn<QString>("code");
        // Codes have to match exactly. Another letter case, a region suffix or a leading blank
        // gives English, even where the language itself is supported.
        for (const char *code : {"en", "", "EN", "De", "TR", "pt", "he", "iw", "tr_TR", "de-DE", " zh"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void unknownCodesFallBackToEnglish()
    {
        QFETCH(QString, code);
        const S s(code);
        // Texts with parameters are left out because text() returns null for them; the retry line
        // below stands in for those.
        for (const S::Entry &e : S::table())
            if (e.params.isEmpty())
                QCOMPARE(s.text(QString::fromLatin1(e.key)), textOf(e, en));
        QCOMPARE(s.retryInMinutes(2), u"Retry in: ~2 min"_qs);
    }

    void argumentsAreInsertedLiterally()
    {
        // Integers: ASCII digits, no grouping, in every language.
        for (const char *code : S::languageCodes()) {
            // Arabic is the case to watch, since formatting by locale could give other digits or
            // add separators.
            const QString text = S(QString::fromLatin1(code)).opsCount(1234567);
            QVERIFY2(text.contains(u"1234567"), qPrintable(text));
        }
        // A negative count keeps its sign and takes the table's text, not the singular.
        QCOMPARE(S(u"ar"_qs).daysAgo(-2), u"منذ -2 أيام"_qs);
        // Inserted texts are not scanned for placeholders again.
        QCOMPARE(S(u"en"_qs).moveToTrashConfirm(u"{title} {x"_qs),
                 u"Do you want to move the note \"{title} {x\" to trash?"_qs);
        QCOMPARE(S(u"en"_qs).footerInfo(2, u"{devices}"_qs), u"Devices: 2 • API: {devices}"_qs);
        // {a} becomes "{b}", which is not replaced again; the real {b} becomes "B"; and the
        // unclosed "{a" is copied as it is. The result is "{b}B{a".
        QCOMPARE(S::fill(u"{a}{b}{a"_qs, {u"a"_qs, u"b"_qs}, {u"{b}"_qs, u"B"_qs}), u"{b}B{a"_qs);
    }

    // A count the language's plural rules call "one" takes the singular row; other counts the table's text.
    void countsUseTheSingular_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("en 1") << u"en"_qs << qint64(1) << u"1 day ago"_qs;
        QTest::newRow("en 0") << u"en"_qs << qint64(0) << u"0 days ago"_qs;
        QTest::newRow("en 21") << u"en"_qs << qint64(21) << u"21 days ago"_qs;
        QTest::newRow("de 1") << u"de"_qs << qint64(1) << u"vor 1 Tag"_qs;
        QTest::newRow("de 2") << u"de"_qs << qint64(2) << u"vor 2 Tagen"_qs;
        // French treats 0 as singular, while English uses the plural for it, so testing for 1
        // alone would not do.
        QTest::newRow("fr 0 is singular") << u"fr"_qs << qint64(0) << u"il y a 0 jour"_qs;
        QTest::newRow("fr 2") << u"fr"_qs << qint64(2) << u"il y a 2 jours"_qs;
        QTest::newRow("es 1") << u"es"_qs << qint64(1) << u"hace 1 día"_qs;
        QTest::newRow("ar 1") << u"ar"_qs << qint64(1) << u"منذ 1 يوم"_qs;
        QTest::newRow("ar 3") << u"ar"_qs << qint64(3) << u"منذ 3 أيام"_qs;
        // Japanese has one form, so a count of 1 uses the table's text.
        QTest::newRow("ja has no singular") << u"ja"_qs << qint64(1) << u"1日前"_qs;
        // An unknown code takes the plural rule of English along with its texts.
        QTest::newRow("unknown code is English") << u"xx"_qs << qint64(1) << u"1 day ago"_qs;
    }
    void countsUseTheSingular()
    {
        QFETCH(QString, lang);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        const S s(lang);
        QCOMPARE(s.daysAgo(count), text);
        // The lookup by name must choose the singular just as the typed method does.
        QCOMPARE(s.format(u"daysAgo", {count}), text);  // the path of the screens
    }

    void singularRowsOfOtherCounts()
    {
        // Inside this test the name means the English texts and hides the language index declared
        // at the top.
        const S en(u"en"_qs);
        QCOMPARE(en.minutesAgo(1), u"1 min ago"_qs);
        QCOMPARE(en.minutesAgo(5), u"5 mins ago"_qs);
        QCOMPARE(en.activeNotes(1), u"1 active note"_qs);
        QCOMPARE(en.pendingOperations(1), u"1 operation pending"_qs);
        QCOMPARE(en.everyMinutes(1), u"Every 1 minute"_qs);
        QCOMPARE(en.notesExported(1), u"1 note exported successfully."_qs);
        QCOMPARE(en.opsCount(1), u"1 item"_qs);
        QCOMPARE(en.uncategorizedNotesCount(1), u"You have 1 uncategorized note. AI can organize it for you."_qs);
        QCOMPARE(S(u"de"_qs).format(u"pendingOperations", {1}), u"1 Vorgang ausstehend"_qs);
        // Turkish keeps the same wording after a number, so the singular does not stand out.
        QCOMPARE(S(u"tr"_qs).minutesAgo(1), u"1 dk önce"_qs);
    }

    void lookupByName()
    {
        const S de(u"de"_qs);
        // The methods end in an underscore because delete and export are C++ keywords; the keys in
        // the table do not.
        QCOMPARE(de.text(u"delete"), de.delete_());
        QCOMPARE(de.text(u"export"), de.export_());
        QVERIFY(de.text(u"noSuchKey").isNull());
        // A text with parameters gives null here, so its raw placeholders cannot reach the screen.
        QVERIFY(de.text(u"daysAgo").isNull());
        QCOMPARE(de.format(u"daysAgo", {3}), de.daysAgo(3));
        // A whole number passed as a double is accepted for an integer parameter and printed as 3,
        // without decimals.
        QCOMPARE(de.format(u"daysAgo", {3.0}), u"vor 3 Tagen"_qs);
        QCOMPARE(de.format(u"storageInfo", {12, u"3 MB"_qs}), u"Notizen: 12 • Cache: 3 MB"_qs);
        // One argument for two parameters gives null, not a half-filled text. In the same way
        // format() returns null for a text that takes no parameters.
        QVERIFY(de.format(u"storageInfo", {12}).isNull());
        QVERIFY(de.format(u"cancel", {}).isNull());
    }

    void currentLanguageNotifies()
    {
        QSignalSpy spy(S::notifier(), &tavrix::StringsNotifier::languageChanged);
        QCOMPARE(S::of().cancel(), u"Cancel"_qs);
        S::setLanguage(u"ja"_qs);
        // Setting the same language again must not notify, so the spy counts one signal for the
        // two calls.
        S::setLanguage(u"ja"_qs);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), u"ja"_qs);
        QCOMPARE(S::of().cancel(), u"キャンセル"_qs);
        QCOMPARE(S::currentLanguage(), u"ja"_qs);
    }

    void categoryNames()
    {
        const S de(u"de"_qs);
        // The expected names come from the same language object, so this checks the mapping from
        // id to text; the literal "Arbeit" below ties one of them to a real word.
        const QList<std::pair<QString, QString>> builtIn = {
            {u"personal"_qs, de.catPersonal()}, {u"work"_qs, de.catWork()},     {u"ideas"_qs, de.catIdeas()},
            {u"todo"_qs, de.catTodo()},         {u"shopping"_qs, de.catShopping()},
            {u"travel"_qs, de.catTravel()},     {u"health"_qs, de.catHealth()}, {u"study"_qs, de.catStudy()},
            {u"voice"_qs, de.catVoice()},       {u"smart"_qs, de.catSmart()},   {u"history"_qs, de.catHistory()},
        };
        QSet<QString> names;
        for (const auto &[id, expected] : builtIn) {
            // For a built-in id the name sent along is ignored.
            QCOMPARE(tavrix::localizedCategoryName(de, id, u"Server name"_qs), expected);
            names.insert(expected);
        }
        // A set drops duplicates, so equal sizes mean that no two built-in categories share a
        // German name.
        QCOMPARE(names.size(), builtIn.size());
        QCOMPARE(tavrix::localizedCategoryName(de, u"work"_qs, u"X"_qs), u"Arbeit"_qs);
        // Ids are matched by exact case: "Work" is not the built-in "work", so the given name is
        // shown, as for an unknown id.
        QCOMPARE(tavrix::localizedCategoryName(de, u"Work"_qs, u"Büro"_qs), u"Büro"_qs);
        QCOMPARE(tavrix::localizedCategoryName(de, u"c-91"_qs, u"Garten"_qs), u"Garten"_qs);
    }
};

// The tests need an application object but no windows. The moc file below belongs to the class
// defined in this source file.
QTEST_GUILESS_MAIN(TestStrings)
#include "test_strings.moc"
