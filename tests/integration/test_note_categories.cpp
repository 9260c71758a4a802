// Creating categories against the stand-in server over loopback: a name already taken (ignoring case) is
// used instead of created again, whether this device holds it, only the server lists it, or another device
// creates it at the same moment.
#include "notes_fixtures.h"

#include <QTest>

using namespace tavrix;

namespace {

using test::await;

// The account's categories on the server, as "name" in their order.
QStringList serverCategories(test::DevServer &server, const test::DevServer::Account &account)
{
    QStringList out;
    const auto reply = server.request("GET", QStringLiteral("/categories"), {}, test::DevServer::auth(account));
    for (const QCborValue &v : reply.json.toArray())
        out << v.toMap().value(QStringLiteral("name")).toString();
    return out;
}

QStringList ids(const QList<NoteCategory> &list)
{
    QStringList out;
    for (const NoteCategory &c : list)
        out << c.id;
    return out;
}

} // namespace

class TestNoteCategories : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    int m_users = 0;

    test::DevServer::Account newAccount()
    {
        return m_server.createUser(QStringLiteral("cat%1").arg(++m_users));
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void init() { QVERIFY(m_server.clearFaults()); }

    // Names compare trimmed and case-folded, the same in every language setting.
    void sameNameIsUsedNotCreated_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("created");
        QTest::newRow("letter case") << "Work" << "wORK" << 1;
        QTest::newRow("blanks around") << "Work" << "  work " << 1;
        QTest::newRow("final sigma") << "Σημειώσεις" << "ΣΗΜΕΙΏΣΕΙΣ" << 1;
        QTest::newRow("umlaut") << "Ärger" << "äRGER" << 1;
        QTest::newRow("dotless i is another letter") << "ılık" << "ILIK" << 2;
        QTest::newRow("another name") << "Work" << "Works" << 2;
    }
    void sameNameIsUsedNotCreated()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, created);
        const auto account = newAccount();
        const QStringList builtIn = serverCategories(m_server, account);  // a new account's own
        test::SignedInNotes d(m_server, account);
        await(d.notes.addCategory(first, QStringLiteral("work")));
        await(d.notes.addCategory(second, QStringLiteral("star")));
        QVERIFY2(!d.notes.lastError(), qPrintable(d.notes.lastError().value_or(QString())));
        const QStringList onServer = serverCategories(m_server, account);
        QCOMPARE(onServer.size() - builtIn.size(), created);
        QCOMPARE(onServer.mid(builtIn.size()).first(), first);
        QCOMPARE(d.notes.categories().size(), onServer.size());
    }

    // A device that has not loaded the categories finds the name in the server's list.
    void nameOnlyTheServerListsIsUsed()
    {
        const auto account = newAccount();
        const auto other = m_server.signIn(account.username, account.password, QStringLiteral("TN-OTHER-1"));
        const QStringList builtIn = serverCategories(m_server, account);
        test::SignedInNotes phone(m_server, account);
        test::SignedInNotes laptop(m_server, other);
        await(phone.notes.addCategory(QStringLiteral("Groceries"), QStringLiteral("shopping_cart")));
        QVERIFY(laptop.notes.categories().isEmpty());
        const QStringList expected = builtIn + QStringList{QStringLiteral("Groceries")};
        QCOMPARE(serverCategories(m_server, account), expected);

        await(laptop.notes.addCategory(QStringLiteral("GROCERIES"), QStringLiteral("star")));
        QVERIFY(!laptop.notes.lastError());
        QCOMPARE(serverCategories(m_server, account), expected);
        QCOMPARE(ids(laptop.notes.categories()), ids(phone.notes.categories()));

        // Without the server nothing is created and the failure is told.
        m_server.stop();
        await(laptop.notes.addCategory(QStringLiteral("Travel"), QStringLiteral("flight")));
        QVERIFY(laptop.notes.lastError());
        QCOMPARE(laptop.notes.categories().size(), expected.size());
        QVERIFY(m_server.start());
        QCOMPARE(serverCategories(m_server, account), expected);
    }

    // Two devices create the same name at once: both looked before either created. The server keeps the
    // first made, both devices use it, and the other one is removed.
    void createsThatRaceEndWithOneCategory()
    {
        const auto account = newAccount();
        const auto other = m_server.signIn(account.username, account.password, QStringLiteral("TN-OTHER-2"));
        test::SignedInNotes phone(m_server, account);
        test::SignedInNotes laptop(m_server, other);
        // Both lists are read at once (empty) and answered late, so both devices create.
        QVERIFY(m_server.injectFault("GET", QStringLiteral("/categories"), 0, 2, 300));
        QCoro::Task<> fromPhone = phone.notes.addCategory(QStringLiteral("Ideas"), QStringLiteral("lightbulb"));
        QCoro::Task<> fromLaptop = laptop.notes.addCategory(QStringLiteral("ideas"), QStringLiteral("star"));
        await(std::move(fromPhone));
        await(std::move(fromLaptop));
        QVERIFY2(!phone.notes.lastError(), qPrintable(phone.notes.lastError().value_or(QString())));
        QVERIFY2(!laptop.notes.lastError(), qPrintable(laptop.notes.lastError().value_or(QString())));

        const QStringList onServer = serverCategories(m_server, account);
        QCOMPARE(onServer.filter(QStringLiteral("ideas"), Qt::CaseInsensitive).size(), 1);
        QCOMPARE(phone.notes.categories().size(), onServer.size());
        QCOMPARE(ids(phone.notes.categories()), ids(laptop.notes.categories()));
        await(phone.notes.loadCategories());
        QCOMPARE(ids(phone.notes.categories()), ids(laptop.notes.categories()));
    }
};

QTEST_GUILESS_MAIN(TestNoteCategories)
#include "test_note_categories.moc"
