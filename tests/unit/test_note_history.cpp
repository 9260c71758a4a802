// Note history in the real store file: versions per source, folding of a burst, identical texts kept once,
// summaries, compression, thinning by age with an injected clock, the cap, deleted notes and transactions.
#include "cache/note_history.h"
#include "cache/notes_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

#include "test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace tavrix;

Q_DECLARE_METATYPE(tavrix::VersionSource)

namespace {

// Times are counted in microseconds, the unit addMicroseconds() takes. A day is 86,400,000,000 of
// them, more than 32 bits can hold, hence qint64.
constexpr qint64 kSecond = 1'000'000;
constexpr qint64 kDay = 86'400 * kSecond;
// The tests need these two ids only to differ: saves are folded within one device and not across
// devices.
const QString kDevice = QStringLiteral("TN-ABCDEF-GHJKLM-NPQR");
const QString kOther = QStringLiteral("TN-ZZZZZZ-YYYYYY-XXXX");

// A fixed base instead of the current time. The counts expected from thinning depend on this date
// and on its being noon UTC.
DateTime t0() { return *DateTime::parse(u"2026-06-15T12:00:00Z"); }
DateTime at(qint64 us) { return t0().addMicroseconds(us); }

// Keeps the order of the list it is given, which is newest first when it comes from versions().
QList<qint64> ids(const QList<NoteVersion> &versions)
{
    QList<qint64> list;
    for (const NoteVersion &v : versions)
        list << v.id;
    return list;
}

// Reads each text back through its version id, newest first. The result of text() is dereferenced
// unchecked, so use this only for notes whose versions can all be read, as a damaged one throws.
QStringList contents(NoteHistory &history, qint64 noteId)
{
    QStringList list;
    for (const NoteVersion &v : history.versions(noteId))
        list << history.text(v.id)->content;
    return list;
}

// Statements on the store file over a connection of the test's own.
void rawExec(const QString &sql)
{
    {
        // A connection name of its own keeps this apart from the store's connection to the same
        // file.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        d.setDatabaseName(QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite")));
        QVERIFY(d.open());
        QSqlQuery q(d);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    // Comes after the inner block, so that the database and query objects are gone by now; Qt
    // warns that the connection is still in use if one of them is left.
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

// Each letter is one byte in UTF-8, so the count is the same in characters and bytes. The text
// differs from run to run, so tests can rely on its size and poor compressibility but not on its
// content.
QString randomText(int bytes)
{
    QString text;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < bytes; ++i)
        text.append(QChar(u'a' + char16_t(random->bounded(26))));
    return text;
}

} // namespace

// Each test declares a TempProfile ahead of its NoteHistory, so that the history works on that
// profile's store. Times are passed in through at(), so no test waits or depends on the date it is
// run.
class TestNoteHistory : public QObject
{
    Q_OBJECT

private slots:
    void eachSourceIsKeptWithItsDetails()
    {
        test::TempProfile profile;
        NoteHistory history;
        // Records one version for each of these sources, ten minutes apart and from alternating
        // devices, then reads them back and checks each field.
        const QList<VersionSource> sources{VersionSource::localSave,  VersionSource::received,
                                           VersionSource::beforeAssistant, VersionSource::mergeLocal,
                                           VersionSource::mergeRemote, VersionSource::restore};
        for (int i = 0; i < sources.size(); ++i) {
            const auto r = history.record(7, QStringLiteral("Title %1").arg(i), QStringLiteral("text %1").arg(i),
                                          sources[i], i % 2 ? kOther : kDevice, at(i * 10 * 60 * kSecond));
            QCOMPARE(r.outcome, NoteHistory::Outcome::added);
        }
        // A second note in the same store shows that versions(7) leaves out other notes' versions.
        history.record(8, QStringLiteral("Other note"), QStringLiteral("x"), VersionSource::localSave, kDevice, t0());

        StoreBootstrap::reset();  // read back from the file
        const QList<NoteVersion> versions = history.versions(7);
        QCOMPARE(versions.size(), sources.size());
        for (int i = 0; i < sources.size(); ++i) {
            // Versions come newest first while i counts from the oldest, so with six versions i =
            // 0 is found at index 5.
            const NoteVersion &v = versions[sources.size() - 1 - i];  // newest first
            QCOMPARE(v.noteId, 7);
            QCOMPARE(v.source, sources[i]);
            QCOMPARE(v.device, i % 2 ? kOther : kDevice);
            QCOMPARE(v.at.microsecondsSinceEpoch(), at(i * 10 * 60 * kSecond).microsecondsSinceEpoch());
            QVERIFY(v.at.isUtc());
            QCOMPARE(v.title, QStringLiteral("Title %1").arg(i));
            // The size is that of title and content together in UTF-8: "Title 0" and "text 0" make
            // 7 + 6 = 13 bytes.
            QCOMPARE(v.size, QStringLiteral("Title %1text %1").arg(i).toUtf8().size());
            QVERIFY(v.storedBytes > 0);
            QCOMPARE(history.text(v.id)->content, QStringLiteral("text %1").arg(i));
        }
        QCOMPARE(history.versions(8).size(), 1);
        QVERIFY(history.versions(9).isEmpty());
        // An unknown id gives an empty result and no exception; exceptions are for versions that
        // exist but cannot be read.
        QVERIFY(!history.text(999999));
    }

    void localSavesOfABurstFold_data()
    {
        QTest::addColumn<QList<qint64>>("seconds");      // the local saves, text i at seconds[i]
        QTest::addColumn<QStringList>("kept");           // the texts kept, newest first
        QTest::addColumn<QList<int>>("outcomes");        // NoteHistory::Outcome of each save

        using O = NoteHistory::Outcome;
        // Saves at 30, 60 and 119 seconds all fold into the version begun at 0, so one version is
        // left with the last text, "3".
        QTest::newRow("one burst") << QList<qint64>{0, 30, 60, 119} << QStringList{"3"}
                                   << QList<int>{int(O::added), int(O::folded), int(O::folded), int(O::folded)};
        // One version per window of continuous typing, each with the window's last text, and the last one.
        QTest::newRow("long typing") << QList<qint64>{0, 50, 100, 150, 200, 250, 300}
                                     << QStringList{"6", "5", "2"}
                                     << QList<int>{int(O::added), int(O::folded), int(O::folded), int(O::added),
                                                   int(O::folded), int(O::folded), int(O::added)};
        // Saves ten minutes apart are each kept, as each falls outside the window of the one
        // before.
        QTest::newRow("pauses") << QList<qint64>{0, 600, 1200} << QStringList{"2", "1", "0"}
                                << QList<int>{int(O::added), int(O::added), int(O::added)};
        // A clock set back counts as the newest version's time: it folds, and the order stays.
        QTest::newRow("clock set back") << QList<qint64>{600, 0} << QStringList{"1"}
                                        << QList<int>{int(O::added), int(O::folded)};
    }
    void localSavesOfABurstFold()
    {
        QFETCH(QList<qint64>, seconds);
        QFETCH(QStringList, kept);
        QFETCH(QList<int>, outcomes);
        test::TempProfile profile;
        NoteHistory history;
        // The text of each save is its index, so the rows' kept texts tell which saves survived.
        // In the long typing row the save at 150 is added although it comes just 50 seconds after
        // the previous one: the window runs from the first save of a burst, not from the latest.
        for (int i = 0; i < seconds.size(); ++i) {
            const auto r = history.record(1, QStringLiteral("T"), QString::number(i), VersionSource::localSave,
                                          kDevice, at(seconds[i] * kSecond));
            QCOMPARE(int(r.outcome), outcomes[i]);
        }
        QCOMPARE(contents(history, 1), kept);
        const QList<NoteVersion> versions = history.versions(1);
        // The newest version carries the latest time seen, not the time of the last call. With
        // saves at 600 and then 0 it holds the second text but stays at 600.
        QCOMPARE(versions.first().at.microsecondsSinceEpoch(),
                 at(*std::max_element(seconds.begin(), seconds.end()) * kSecond).microsecondsSinceEpoch());
    }

    void onlyLocalSavesOfOneDeviceFold()
    {
        test::TempProfile profile;
        NoteHistory history;
        using O = NoteHistory::Outcome;
        // Saves with this device's local save as the default, so each line below spells out just
        // what differs, and returns the outcome alone.
        const auto save = [&](const char *text, qint64 second, VersionSource source = VersionSource::localSave,
                              const QString &device = kDevice) {
            return history.record(1, QStringLiteral("T"), QString::fromUtf8(text), source, device, at(second * kSecond))
                .outcome;
        };
        QCOMPARE(save("a", 0), O::added);
        QCOMPARE(save("b", 10, VersionSource::received), O::added);    // a received version ends the burst
        // Added although it is 20 seconds after "a" from the same device: folding looks at the
        // newest version, and that is now the received one.
        QCOMPARE(save("c", 20), O::added);
        QCOMPARE(save("d", 30, VersionSource::localSave, kOther), O::added);  // another device's save
        QCOMPARE(save("e", 40, VersionSource::mergeRemote), O::added);
        QCOMPARE(save("f", 50, VersionSource::mergeRemote), O::added);  // other sources never fold
        QCOMPARE(save("g", 60), O::added);
        // The one pair here that folds: the newest version, "g", is a local save of the same
        // device ten seconds earlier. "h" takes its place, so "g" is missing from the list below.
        QCOMPARE(save("h", 70), O::folded);
        QCOMPARE(contents(history, 1), (QStringList{"h", "f", "e", "d", "c", "b", "a"}));
    }

    void identicalTextIsKeptOnce()
    {
        test::TempProfile profile;
        NoteHistory history;
        using O = NoteHistory::Outcome;
        // The id of this version is kept to check that later records of the same text are answered
        // with it.
        const auto first = history.record(1, QStringLiteral("T"), QStringLiteral("same"), VersionSource::localSave,
                                          kDevice, at(0));
        // The server's echo of the save, and the same save again much later.
        auto r = history.record(1, QStringLiteral("T"), QStringLiteral("same"), VersionSource::received, kOther,
                                at(10 * kSecond));
        // Nothing is written for a text equal to the newest version's, and the id returned is that
        // version's, so a caller still gets a usable id.
        QCOMPARE(r.outcome, O::unchanged);
        QCOMPARE(r.versionId, first.versionId);
        r = history.record(1, QStringLiteral("T"), QStringLiteral("same"), VersionSource::localSave, kDevice,
                           at(3600 * kSecond));
        QCOMPARE(r.outcome, O::unchanged);
        QCOMPARE(history.versions(1).size(), 1);
        QCOMPARE(history.versions(1).first().source, VersionSource::localSave);  // the echo does not relabel
        // The time stays that of the first save too, even after the same text was saved again an
        // hour later.
        QCOMPARE(history.versions(1).first().at.microsecondsSinceEpoch(), at(0).microsecondsSinceEpoch());

        // Another title is another version; the same title and content as an older (not the newest) version too.
        QCOMPARE(history.record(1, QStringLiteral("T2"), QStringLiteral("same"), VersionSource::received, kOther,
                                at(7200 * kSecond)).outcome, O::added);
        QCOMPARE(history.record(1, QStringLiteral("T"), QStringLiteral("same"), VersionSource::received, kOther,
                                at(7300 * kSecond)).outcome, O::added);
        // A title and content split differently are different texts.
        QCOMPARE(history.record(1, QStringLiteral("Ts"), QStringLiteral("ame"), VersionSource::received, kOther,
                                at(7400 * kSecond)).outcome, O::added);
        // The four are T/same, T2/same, T/same again and Ts/ame. Joined together the last two both
        // read "Tsame", so the count shows that the boundary between title and content is part of
        // the comparison.
        QCOMPARE(history.versions(1).size(), 4);
    }

    // The text before an assistant rewrite is usually the last local save: that version takes the source,
    // and the rewrite saved right after does not fold into it (which would lose the text before).
    void textBeforeAnAssistantIsNotFoldedAway()
    {
        test::TempProfile profile;
        NoteHistory history;
        history.record(1, QStringLiteral("T"), QStringLiteral("my draft"), VersionSource::localSave, kDevice, at(0));
        const auto before = history.record(1, QStringLiteral("T"), QStringLiteral("my draft"),
                                           VersionSource::beforeAssistant, kDevice, at(5 * kSecond));
        // No version is added for the same text, but unlike a received echo this source does
        // replace the label of the existing version, as checked below.
        QCOMPARE(before.outcome, NoteHistory::Outcome::unchanged);
        const auto rewrite = history.record(1, QStringLiteral("T"), QStringLiteral("A polished draft."),
                                            VersionSource::localSave, kDevice, at(6 * kSecond));
        // One second after the previous record and from the same device, this save would fold if
        // the newest version were still marked as a local save. The changed label is what keeps
        // the draft.
        QCOMPARE(rewrite.outcome, NoteHistory::Outcome::added);
        const QList<NoteVersion> versions = history.versions(1);
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions[1].source, VersionSource::beforeAssistant);
        QCOMPARE(history.text(versions[1].id)->content, QStringLiteral("my draft"));
    }

    void summariesSayWhatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("line");
        // The counts are words gained and lost against the version before, and the line is the
        // first one of the new text that differs.
        QTest::newRow("words added") << "one two\nthree" << "one two\nthree four five" << 2 << 0 << "three four five";
        QTest::newRow("words replaced") << "the cat sat\non the mat" << "the dog sat\non the mat" << 1 << 1
                                        << "the dog sat";
        // Words are compared whole, so one inserted letter counts as one word added and one
        // removed.
        QTest::newRow("inside a word") << "one cat two" << "one cart two" << 1 << 1 << "one cart two";
        // Words are counted without regard to position: a move changes no count, yet the line that
        // changed is still given.
        QTest::newRow("words moved") << "a b c" << "c a b" << 0 << 0 << "c a b";
        QTest::newRow("middle of a longer text") << "alpha beta\ngamma delta\nepsilon"
                                                 << "alpha beta\ngamma DELTA delta\nepsilon" << 1 << 0
                                                 << "gamma DELTA delta";
        QTest::newRow("line added at the end") << "keep" << "keep\nnew line" << 2 << 0 << "new line";
        // Repeated words count by number, so going from two "a" to one is one removed.
        QTest::newRow("repeat counts") << "a a b" << "a b" << 0 << 1 << "a b";
        // The new text ends where the change begins, so there is no line to show and the summary's
        // line is empty.
        QTest::newRow("lines removed at the end") << "keep\ndrop these words" << "keep" << 0 << 3 << "";
        // Punctuation belongs to no word, so both counts are 0 and the changed line is the only
        // sign of the edit.
        QTest::newRow("punctuation only") << "Hello world" << "Hello, world!" << 0 << 0 << "Hello, world!";
        // Chinese has no spaces between words, so each character counts as one; the two inserted
        // here give 2 added.
        QTest::newRow("chinese by character") << "我喜欢猫" << "我喜欢狗和猫" << 2 << 0 << "我喜欢狗和猫";
        // Vowel marks do not split a word. The second word is replaced and a third is appended,
        // which makes 2 added and 1 removed.
        QTest::newRow("arabic with marks") << "مَرْحَبًا بِكَ" << "مَرْحَبًا بِكُمْ جَمِيعًا" << 2 << 1
                                           << "مَرْحَبًا بِكُمْ جَمِيعًا";
        QTest::newRow("emoji is no word") << "go 🚀" << "go 🚀🚀 now" << 1 << 0 << "go 🚀🚀 now";
        // The changed line is cut at 120 characters, while the 300 letters still count as one
        // word.
        QTest::newRow("long line cut") << "x" << QString(300, u'y') << 1 << 1 << QString(120, u'y');
    }
    void summariesSayWhatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(QString, line);
        test::TempProfile profile;
        NoteHistory history;
        // Both versions are recorded as received, because two local saves a second apart would
        // fold into one and leave nothing to compare.
        history.record(1, QStringLiteral("T"), before, VersionSource::received, kOther, at(0));
        history.record(1, QStringLiteral("T"), after, VersionSource::received, kOther, at(kSecond));
        const QList<NoteVersion> versions = history.versions(1);
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions[0].wordsAdded, added);
        QCOMPARE(versions[0].wordsRemoved, removed);
        QCOMPARE(versions[0].firstChangedLine, line);
        QVERIFY(!versions[0].titleChanged);
        QVERIFY(versions[0].readable);
        // The oldest kept version is against an empty text.
        QCOMPARE(versions[1].wordsRemoved, 0);
        // Compared with an empty text, the oldest version can have nothing removed, and its title
        // counts as changed.
        QVERIFY(versions[1].titleChanged);
    }

    void damagedContentIsReportedNotHidden()
    {
        test::TempProfile profile;
        NoteHistory history;
        const qint64 good = history.record(1, QStringLiteral("T"), QStringLiteral("a b"), VersionSource::received,
                                           kOther, at(0)).versionId;
        const qint64 bad = history.record(1, QStringLiteral("T"), QStringLiteral("a b c"), VersionSource::received,
                                          kOther, at(kSecond)).versionId;
        const qint64 last = history.record(1, QStringLiteral("T"), QStringLiteral("a b c d"), VersionSource::received,
                                           kOther, at(2 * kSecond)).versionId;
        // Resets the store before the test writes to the file over its own connection; the reads
        // that follow open it again.
        StoreBootstrap::reset();
        // Replaces the body alone and leaves the row in place, so the version can still be listed
        // although its text cannot be restored.
        rawExec(QStringLiteral("UPDATE note_versions SET body = x'00000040deadbeef' WHERE id = %1").arg(bad));
        const QList<NoteVersion> versions = history.versions(1);
        // The damaged version keeps its place in the list and is marked unreadable, so a user can
        // see that something was there.
        QCOMPARE(ids(versions), (QList<qint64>{last, bad, good}));
        QVERIFY(!versions[1].readable);
        QVERIFY(versions[0].readable);
        // From "a b" to "a b c d" is two words. Had the damaged "a b c" been the base, it would be
        // one.
        QCOMPARE(versions[0].wordsAdded, 2);  // against the last readable one
        // Throws instead of returning an empty result, which would look the same as a version that
        // does not exist.
        QVERIFY_THROWS_EXCEPTION(StoreError, history.text(bad));
        QCOMPARE(history.text(last)->content, QStringLiteral("a b c d"));
    }

    void textRoundTripsCompressed()
    {
        test::TempProfile profile;
        NoteHistory history;
        // Covers an empty text, several scripts, characters outside the BMP, combining marks, an
        // embedded NUL and Windows line ends. The last text has 20,000 letters of two bytes each,
        // so it is over 40,000 bytes and must be stored in less than a twentieth of that.
        const QStringList texts{
            QString(),
            QStringLiteral("مرحبا بالعالم — Grüße, ça va? 日本語のテキスト 中文 Türkçe İı"),
            QStringLiteral("Emoji 🧑🏽‍💻 and a lone\u0301 mark, a NUL ") + QChar(u'\0') + QStringLiteral(" inside"),
            QStringLiteral("Line one\r\nLine two\n\ttabbed ") + QString(20000, u'ß'),
        };
        // Each version takes its title from the start of the next text, so titles go through the
        // same unusual characters. The last one wraps round to the first text and gets an empty
        // title.
        for (int i = 0; i < texts.size(); ++i)
            history.record(1, texts[(i + 1) % texts.size()].left(40), texts[i], VersionSource::received, kOther,
                           at(i * kSecond));
        StoreBootstrap::reset();
        const QList<NoteVersion> versions = history.versions(1);
        QCOMPARE(versions.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            const NoteVersion &v = versions[texts.size() - 1 - i];
            const auto text = history.text(v.id);
            QVERIFY(text);
            QCOMPARE(text->content, texts[i]);
            QCOMPARE(text->title, texts[(i + 1) % texts.size()].left(40));
        }
        // Repetitive text takes far less than its size.
        QVERIFY(versions.first().storedBytes * 20 < versions.first().size);
    }

    // Versions every 5 hours over 200 days, thinned as of the last one.
    void thinningKeepsRecentAllThenDailyThenMonthly()
    {
        test::TempProfile profile;
        NoteHistory history;
        const DateTime now = t0();
        const qint64 step = 5 * 3600 * kSecond;
        // 200 days are 4,800 hours, which makes 960 steps. The loop below includes both ends and
        // so records 961 versions.
        const int count = int(200 * kDay / step);
        QHash<qint64, qint64> timeOf;  // version -> at
        // Needed before Store is used directly. The calls on NoteHistory in other tests manage
        // without it.
        StoreBootstrap::ensureInitialized();
        // Wraps all the records in one transaction, which spares a commit for each of the 961
        // versions.
        Store::instance().queueTransaction([&] {
            // Runs from the oldest to the newest, since a version is judged against the newest one
            // there. The text is i, the number of steps before now, and is used below to check
            // that each kept version still has its own text.
            for (int i = count; i >= 0; --i) {
                const auto r = history.record(3, QStringLiteral("T"), QString::number(i), VersionSource::received,
                                              kOther, now.addMicroseconds(-i * step));
                timeOf.insert(r.versionId, now.addMicroseconds(-i * step).microsecondsSinceEpoch());
            }
        });
        history.record(4, QStringLiteral("T"), QStringLiteral("old"), VersionSource::received, kOther,
                       now.addMicroseconds(-400 * kDay));
        const auto thinned = history.thin(now);

        const QList<NoteVersion> kept = history.versions(3);
        // The total covers both notes, but note 4 loses nothing, so it must equal what note 3
        // lost.
        QCOMPARE(thinned.removed, int(timeOf.size() - kept.size()));
        QCOMPARE(history.versions(4).size(), 1);  // a note's only version stays however old
        const qint64 nowUs = now.microsecondsSinceEpoch();
        // States the thinning rule a second time, independently of the code under test. Versions
        // with the same key compete and one of them stays: up to 7 days old each has its own key,
        // up to 90 days they share one for the UTC day, and beyond that one for the month. Both
        // limits are inclusive.
        const auto bucketOf = [&](qint64 us) -> QString {
            const QDateTime d = DateTime::fromMicrosecondsSinceEpoch(us, true).toQDateTime().toUTC();
            if (us >= nowUs - 7 * kDay)
                return QString::number(us);  // each its own
            if (us >= nowUs - 90 * kDay)
                return d.toString(QStringLiteral("yyyy-MM-dd"));
            return d.toString(QStringLiteral("yyyy-MM"));
        };
        // Per bucket, the newest version: exactly those are kept.
        QHash<QString, qint64> newestOf;
        // A QHash has no useful order, so the newest of each bucket is found by comparing times.
        for (auto it = timeOf.cbegin(); it != timeOf.cend(); ++it) {
            const QString bucket = bucketOf(it.value());
            if (!newestOf.contains(bucket) || timeOf.value(newestOf.value(bucket)) < it.value())
                newestOf.insert(bucket, it.key());
        }
        QSet<qint64> expected(newestOf.cbegin(), newestOf.cend());
        const QList<qint64> keptIds = ids(kept);
        QCOMPARE(QSet<qint64>(keptIds.cbegin(), keptIds.cend()), expected);
        // The last week's 34; one for each UTC day from 2026-03-17 to 2026-06-08; one for each month from 2025-11
        // to 2026-03.
        QCOMPARE(kept.size(), 34 + 84 + 5);
        for (const NoteVersion &v : kept)
            QCOMPARE(history.text(v.id)->content, QString::number((nowUs - timeOf.value(v.id)) / step));

        // Again at the same time: nothing more; a week later the next days thin out.
        QCOMPARE(history.thin(now).removed, 0);
        // By then this week's versions are over 7 days old and fall together by day.
        QVERIFY(history.thin(now.addMicroseconds(7 * kDay)).removed > 0);
        QCOMPARE(history.versions(3).first().id, kept.first().id);
    }

    void capRemovesTheOldestFirst()
    {
        test::TempProfile profile;
        NoteHistory::Limits limits;
        // No notes have been written to this profile yet, so this floor is the cap that thin()
        // reports below.
        limits.capFloorBytes = 60'000;
        NoteHistory history(limits);
        // Random letters compress to about 5/8: about 2.5 kB a version, 80 versions of 4 notes.
        QList<qint64> order;
        StoreBootstrap::ensureInitialized();
        Store::instance().queueTransaction([&] {
            // Spreads the versions over notes 1 to 4 in turn. All of them lie within 80 seconds,
            // so thinning by age would remove none and whatever goes is due to the cap.
            for (int i = 0; i < 80; ++i)
                order << history.record(1 + i % 4, QStringLiteral("T"), randomText(4000), VersionSource::received,
                                        kOther, at(i * kSecond)).versionId;
        });
        // 26 equally likely letters carry about 4.7 bits each, so 4,000 of them need at least
        // 2,350 bytes, and 80 versions come to some 188,000. That is well above the cap, so there
        // is something to remove.
        QVERIFY(history.storedBytes() > 150'000);
        const auto thinned = history.thin(at(100 * kSecond));
        QCOMPARE(thinned.cap, 60'000);
        QVERIFY(thinned.storedBytes <= thinned.cap);
        // The figure thin() returns must match a fresh count, so it has to be taken after the
        // removals.
        QCOMPARE(thinned.storedBytes, history.storedBytes());
        QList<qint64> left;
        for (qint64 note = 1; note <= 4; ++note)
            left += ids(history.versions(note));
        // Puts the ids of all four notes back in the order they were recorded, so they can be
        // compared with the end of that list. The oldest go first across all notes, not note by
        // note.
        std::sort(left.begin(), left.end());
        QCOMPARE(thinned.removed, order.size() - left.size());
        // What is left is the newest ones.
        QCOMPARE(left, order.mid(order.size() - left.size()));

        // Under a tight cap each note keeps its newest version.
        NoteHistory tight([&] { auto l = limits; l.capFloorBytes = 1; return l; }());
        // A cap of one byte cannot be met, so removal stops where each note has a single version
        // left.
        tight.thin(at(100 * kSecond));
        for (qint64 note = 1; note <= 4; ++note) {
            // The last four of the 80 ids belong to notes 1 to 4 in that order: note 1 is at index
            // 80 - 5 + 1 = 76 and note 4 at 79.
            QCOMPARE(ids(history.versions(note)), QList<qint64>{order[order.size() - 5 + int(note)]});
        }

        // The cap grows with the notes' own size.
        QList<Note> notes;
        // 100 notes of 10,000 letters are 1,000,000 bytes of content. A share of one half gives
        // about 500,000, far above the floor of 60,000.
        for (int i = 0; i < 100; ++i) {
            Note n;
            n.id = i + 1;
            n.content = randomText(10000);
            notes << n;
        }
        NotesCache::writeNotes(notes);
        limits.capShareOfNotes = 0.5;
        QVERIFY(NoteHistory(limits).cap() > 500'000);
    }

    void deletedNotesKeepTheirVersionsThirtyDays()
    {
        test::TempProfile profile;
        NoteHistory history;
        history.record(1, QStringLiteral("Shopping"), QStringLiteral("milk"), VersionSource::localSave, kDevice, at(0));
        const qint64 newest = history.record(1, QStringLiteral("Shopping list"), QStringLiteral("milk, eggs"),
                                             VersionSource::received, kOther, at(kDay)).versionId;
        history.record(2, QStringLiteral("Other"), QStringLiteral("x"), VersionSource::localSave, kDevice, at(0));
        history.record(3, QStringLiteral("Kept"), QStringLiteral("y"), VersionSource::localSave, kDevice, at(0));
        // Forgetting a note removes no version; it marks the note as deleted at the given time,
        // and thin() does the removal later.
        history.forgetNote(1, at(2 * kDay));
        history.forgetNote(2, at(3 * kDay));
        history.forgetNote(99, at(3 * kDay));  // a note without versions is not listed

        QList<DeletedNoteHistory> deleted = history.notesDeletedWithHistory();
        QCOMPARE(deleted.size(), 2);
        // The latest deletion comes first: note 2 was deleted on day 3, note 1 on day 2.
        QCOMPARE(deleted[0].noteId, 2);
        QCOMPARE(deleted[1].noteId, 1);
        // The title shown is that of the newest version, not the one the note started with.
        QCOMPARE(deleted[1].title, QStringLiteral("Shopping list"));
        QCOMPARE(deleted[1].newestVersionId, newest);
        QCOMPARE(deleted[1].versions, 2);
        QCOMPARE(deleted[1].deletedAt.microsecondsSinceEpoch(), at(2 * kDay).microsecondsSinceEpoch());
        // Deleted on day 2 and kept for 30 days gives day 32. The two thinnings below fall on
        // either side of it, on days 31 and 33.
        QCOMPARE(deleted[1].keptUntil.microsecondsSinceEpoch(), at(32 * kDay).microsecondsSinceEpoch());
        QCOMPARE(history.text(newest)->content, QStringLiteral("milk, eggs"));

        // Note 2 comes back (restored on another device): it is no longer marked.
        history.record(2, QStringLiteral("Other"), QStringLiteral("x again"), VersionSource::received, kOther, at(4 * kDay));
        QCOMPARE(history.notesDeletedWithHistory().size(), 1);

        history.thin(at(31 * kDay));
        // The two versions date from different UTC days, so the daily rule for older versions
        // keeps both as well.
        QCOMPARE(history.versions(1).size(), 2);
        history.thin(at(33 * kDay));
        QVERIFY(history.versions(1).isEmpty());
        QVERIFY(history.notesDeletedWithHistory().isEmpty());
        // Note 2 was deleted on day 3, but the version recorded on day 4 lifted the mark, so day
        // 33 does not touch its history.
        QCOMPARE(history.versions(2).size(), 2);
        QCOMPARE(history.versions(3).size(), 1);
    }

    void versionsFollowANewIdAndClearRemovesAll()
    {
        test::TempProfile profile;
        NoteHistory history;
        history.record(-5, QStringLiteral("T"), QStringLiteral("offline"), VersionSource::localSave, kDevice, at(0));
        // Ten minutes after the first, so there are two versions to move. The later save at 601
        // seconds is one second after this one and can fold into it.
        history.record(-5, QStringLiteral("T"), QStringLiteral("offline 2"), VersionSource::localSave, kDevice,
                       at(600 * kSecond));
        history.forgetNote(-6, at(0));
        history.record(-6, QStringLiteral("U"), QStringLiteral("gone"), VersionSource::localSave, kDevice, at(0));
        // Marks the note as deleted again now that it has a version; this mark has to move along
        // to id 121.
        history.forgetNote(-6, at(kSecond));
        history.moveNote(-5, 120);
        history.moveNote(-6, 121);
        QVERIFY(history.versions(-5).isEmpty());
        QCOMPARE(contents(history, 120), (QStringList{"offline 2", "offline"}));
        // The versions themselves report the new id, and it is not just the lookup that is
        // redirected.
        QCOMPARE(history.versions(120).first().noteId, 120);
        QCOMPARE(history.notesDeletedWithHistory().size(), 1);
        QCOMPARE(history.notesDeletedWithHistory().first().noteId, 121);
        // The burst goes on under the new id.
        QCOMPARE(history.record(120, QStringLiteral("T"), QStringLiteral("offline 3"), VersionSource::localSave,
                                kDevice, at(601 * kSecond)).outcome, NoteHistory::Outcome::folded);

        history.clear();
        QVERIFY(history.versions(120).isEmpty());
        QVERIFY(history.notesDeletedWithHistory().isEmpty());
        // The stored size drops to 0, so the versions' texts go too and not just their entries in
        // the lists.
        QCOMPARE(history.storedBytes(), 0);
    }

    // A version is written with the change it records: a failed change leaves neither; a failed version
    // leaves the caller free to commit its change.
    void versionsGoWithTheCallersTransaction()
    {
        test::TempProfile profile;
        NoteHistory history;
        Note n;
        n.id = 1;
        n.title = QStringLiteral("T");
        n.content = QStringLiteral("first");
        StoreBootstrap::ensureInitialized();
        n.deviceId = kDevice;
        // Writes the note and its version in one transaction, as a caller that saves a note would.
        Store::instance().queueTransaction([&] {
            NotesCache::writeNoteChanges({n}, {}, {n});
            // This form of record() takes the title, content and device from the note, which is
            // why the device id is set above.
            history.record(n, VersionSource::localSave, at(0));
        });
        QCOMPARE(history.versions(1).first().device, kDevice);
        Note changed = n;
        changed.content = QStringLiteral("second");
        // The exception is thrown after both writes have succeeded, so the checks below show that
        // leaving the transaction this way undoes both of them.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::instance().queueTransaction([&] {
            NotesCache::writeNoteChanges({changed}, {}, {changed});
            history.record(1, changed.title, changed.content, VersionSource::localSave, kDevice, at(kDay));
            throw StoreError(QStringLiteral("the change failed"));
        }));
        QCOMPARE(NotesCache::readNotes().first().content, QStringLiteral("first"));
        QCOMPARE(contents(history, 1), QStringList{"first"});

        StoreBootstrap::reset();
        // The trigger refuses new rows in the versions table and nothing else, so notes can still
        // be written and old versions read.
        rawExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON note_versions BEGIN"
                               " SELECT RAISE(ABORT, 'refused'); END"));
        QString message;
        StoreBootstrap::ensureInitialized();
        Store::instance().queueTransaction([&] {
            NotesCache::writeNoteChanges({changed}, {}, {changed});
            // The error is caught inside the transaction. If it left the lambda, the note's change
            // would be rolled back with it. SQLite's ABORT undoes the failing statement alone, so
            // the transaction can still be committed.
            try {
                // A day after the first version, so this has to be an insert. A save within the
                // folding window could update the existing row, which the trigger does not cover.
                history.record(1, changed.title, changed.content, VersionSource::localSave, kDevice, at(kDay));
            } catch (const StoreError &e) {
                message = e.message();
            }
        });
        // The message names the operation that failed, so the error can be traced to the history
        // and not to the note's own write.
        QVERIFY2(message.contains(QLatin1String("[NoteHistory] add version")), qPrintable(message));
        QCOMPARE(NotesCache::readNotes().first().content, QStringLiteral("second"));
        QCOMPARE(contents(history, 1), QStringList{"first"});
    }

    // Another program holds the write lock: the store is only read, and a version is refused, not lost.
    void readOnlyStoreRefusesVersionsAndKeepsThem()
    {
        test::TempProfile profile;
        NoteHistory history;
        const qint64 id = history.record(1, QStringLiteral("T"), QStringLiteral("kept"), VersionSource::localSave,
                                         kDevice, at(0)).versionId;
        // The options belong to the one shared Store, so they are kept here and put back at the
        // end for the tests that run later.
        const StoreOptions defaults = Store::instance().options();
        StoreOptions fast = defaults;
        // Short waits make the store give up on the lock within a fraction of a second instead of
        // using its normal time-outs.
        fast.busyTimeoutMs = 100;
        fast.openBusyTimeoutMs = 50;
        fast.openRetryWaitsMs = {10};
        Store::instance().setOptions(fast);
        // Comes after the new options, so that the next opening of the store uses them and meets
        // the lock taken below.
        StoreBootstrap::reset();
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite")));
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            // Takes the write lock at once, with no need to change anything in the file.
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            StoreBootstrap::ensureInitialized();
            // Opening a locked store does not fail; it goes on in read-only mode.
            QVERIFY(Store::instance().isReadOnly());
            // Refused with an exception, so the caller learns that the version was not recorded.
            // The existing version stays readable, as the next two checks show.
            QVERIFY_THROWS_EXCEPTION(StoreError, history.record(1, QStringLiteral("T"), QStringLiteral("new"),
                                                                VersionSource::localSave, kDevice, at(kDay)));
            QCOMPARE(history.versions(1).size(), 1);
            QCOMPARE(history.text(id)->content, QStringLiteral("kept"));
            // Lets go of the read-only store before the lock is released, so the next use opens
            // the file afresh.
            StoreBootstrap::reset();
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        }
        // The braces above end the life of the database and query objects first, as
        // removeDatabase() needs.
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        Store::instance().setOptions(defaults);
    }
};

// No window is shown, so an application object without a GUI is enough and the test runs on
// machines with no display.
QTEST_GUILESS_MAIN(TestNoteHistory)
#include "test_note_history.moc"
