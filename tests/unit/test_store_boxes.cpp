// The boxes' table keeps values out of the b-tree that finds keys: a store made with the first layout (one
// WITHOUT ROWID table) is carried over with every value, and a write still replaces its key's value.
#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

#include "test_support.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace tavrix;

namespace {

const char *kFirstLayout = "CREATE TABLE kv (box TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL, "
                           "PRIMARY KEY (box, key)) WITHOUT ROWID";

// Runs statements on the file through a connection of its own.
QStringList sql(const QString &path, const QStringList &statements)
{
    QStringList out;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        d.setDatabaseName(path);
        if (!d.open())
            return {QStringLiteral("cannot open: ") + d.lastError().text()};
        QSqlQuery q(d);
        for (const QString &s : statements) {
            if (!q.exec(s)) {
                out << QStringLiteral("failed: ") + q.lastError().text();
                continue;
            }
            while (q.next())
                out << q.value(0).toString();
        }
        q.finish();
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return out;
}

QString blob(const QCborValue &value)
{
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(value.toCbor().toHex()));
}

} // namespace

class TestStoreBoxes : public QObject
{
    Q_OBJECT

private slots:
    // Pinned ids, a language and 2 MB of notes written in the first layout read back the same, the table is
    // now one with rowids, and writing a key again leaves one row for it.
    void firstLayoutIsCarriedOver()
    {
        test::TempProfile profile;
        QVERIFY(QDir().mkpath(RunConfig::dataDir()));
        const QString path = QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite"));

        Note big;
        big.id = 7;
        big.title = QStringLiteral("Big");
        big.content = QString(2 * 1024 * 1024, QChar(u'x'));
        big.createdAt = *DateTime::fromFields(2026, 1, 2, 3, 4, 5, 0, true);
        const QCborArray notes{big.toJson()};
        const QStringList made = sql(path, {QString::fromLatin1(kFirstLayout),
                                            QStringLiteral("INSERT INTO kv VALUES ('notes_box_v1', 'notes', %1)").arg(blob(notes)),
                                            QStringLiteral("INSERT INTO kv VALUES ('notes_box_v1', 'pinned_ids', %1)").arg(blob(QCborArray{7, 3})),
                                            QStringLiteral("INSERT INTO kv VALUES ('settings_v1', 'language', %1)").arg(blob(QStringLiteral("de")))});
        QVERIFY2(made.isEmpty(), qPrintable(made.join(u'\n')));

        StoreBootstrap::ensureInitialized();
        QCOMPARE(Store::instance().path(), path);
        QVERIFY(Store::instance().lastMovedAside().isEmpty());
        QCOMPARE(NotesCache::readNotes(), QList<Note>{big});
        QCOMPARE(NotesCache::readPinnedIds(), (IdSet{7, 3}));
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("de")));

        SettingsCache::writeLanguage(QStringLiteral("fr"));
        NotesCache::writePinnedIds({3});
        StoreBootstrap::reset();
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("fr")));
        QCOMPARE(NotesCache::readPinnedIds(), IdSet{3});
        Store::instance().close();

        const QStringList layout = sql(path, {QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'kv'"),
                                              QStringLiteral("SELECT count(*) FROM kv WHERE box = 'settings_v1' AND key = 'language'"),
                                              QStringLiteral("SELECT count(*) FROM kv"),
                                              QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'kv_without_rowid'"),
                                              QStringLiteral("SELECT count(*) FROM note_rows")});
        QCOMPARE(layout.size(), 5);
        QVERIFY2(!layout.at(0).contains(u"WITHOUT ROWID"), qPrintable(layout.at(0)));
        QCOMPARE(layout.at(1), u"1");
        QCOMPARE(layout.at(2), u"2");  // the notes list went into rows of its own
        QCOMPARE(layout.at(3), u"0");
        QCOMPARE(layout.at(4), u"1");
    }

    // In a new store, too, a key written again has one row.
    void newStoreReplacesKeys()
    {
        test::TempProfile profile;
        StoreBootstrap::ensureInitialized();
        for (const char *language : {"de", "tr", "ja"})
            SettingsCache::writeLanguage(QString::fromLatin1(language));
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("ja")));
        const QString path = Store::instance().path();
        Store::instance().close();
        QCOMPARE(sql(path, {QStringLiteral("SELECT count(*) FROM kv WHERE key = 'language'")}), QStringList{"1"});
    }
};

QTEST_GUILESS_MAIN(TestStoreBoxes)
#include "test_store_boxes.moc"
