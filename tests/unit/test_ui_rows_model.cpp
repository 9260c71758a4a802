// The row lists handed to QML: roles from the map keys, rows changed in place at the same length.
#include "ui/dashboard/rows_model.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QTest>

using namespace tavrix;

namespace {

// Checks RowsModel from the outside: lists of QVariantMap go in through setRows, and roles,
// signals and cell values are read back. row() builds the maps, and roleOf() turns a role name
// into the number that data() takes. Each test keeps a QAbstractItemModelTester on the model, so
// breaking Qt's model contract fails it as well. Signal spies are attached after the first
// setRows, so they count just the step under test.
QVariantMap row(const QString &title, int count) { return {{"title", title}, {"count", count}, {"color", QColor(Qt::red)}}; }

// Gives -1 for a name the model does not expose, which is how the test below shows that a renamed
// key is no role.
int roleOf(const RowsModel &m, const QByteArray &name) { return m.roleNames().key(name, -1); }

} // namespace

class TestUiRowsModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesReadTheKeys()
    {
        // A plain entry is both role name and map key; name=key splits them, so the role tint
        // reads the value stored under color.
        RowsModel m({"title", "count", "tint=color"});
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The second row has a title only, so its count role exists but finds no value.
        m.setRows({row("a", 1), QVariantMap{{"title", "b"}}});
        QCOMPARE(m.count(), 2);
        QCOMPARE(m.roleNames().size(), 3);
        QCOMPARE(m.data(m.index(0), roleOf(m, "title")).toString(), QStringLiteral("a"));
        QCOMPARE(m.data(m.index(0), roleOf(m, "count")).toInt(), 1);
        QCOMPARE(m.data(m.index(0), roleOf(m, "tint")).value<QColor>(), QColor(Qt::red));  // named apart from its key
        QCOMPARE(roleOf(m, "color"), -1);
        QVERIFY(!m.data(m.index(1), roleOf(m, "count")).isValid());  // a key the row lacks
        QVERIFY(!m.data(m.index(0), Qt::DisplayRole).isValid());
    }

    // As QML makes it: roles given after construction, read back as given; new roles reset.
    void rolesSetLater()
    {
        RowsModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setRows({row("a", 1)});
        QVERIFY(m.roleNames().isEmpty());
        // Attached after setRows, which can reset the model itself, so the counts below belong to
        // setRoles alone.
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset), roles(&m, &RowsModel::rolesChanged);
        m.setRoles({"title", "tint=color"});
        QCOMPARE(m.roles(), (QStringList{"title", "tint=color"}));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m.data(m.index(0), roleOf(m, "tint")).value<QColor>(), QColor(Qt::red));
        m.setRoles({"title", "tint=color"});
        QCOMPARE(roles.size(), 1);  // the same roles again: nothing
        QCOMPARE(reset.size(), 1);
    }

    // A new list of the same length tells only the rows that differ; another length resets.
    void changesInPlaceOrResets_data()
    {
        QTest::addColumn<QVariantList>("next");
        QTest::addColumn<int>("resets");
        // Rows are listed in ascending order, because they are compared with the order in which
        // the signals arrive.
        QTest::addColumn<QList<int>>("changedRows");
        QTest::newRow("same") << QVariantList{row("a", 1), row("b", 2), row("c", 3)} << 0 << QList<int>{};
        QTest::newRow("one differs") << QVariantList{row("a", 1), row("b", 5), row("c", 3)} << 0 << QList<int>{1};
        // Row 0 gets a new title and row 2 a new count. Row 1 is equal, so two separate signals
        // are expected and not one range from 0 to 2.
        QTest::newRow("two differ") << QVariantList{row("x", 1), row("b", 2), row("c", 4)} << 0 << QList<int>{0, 2};
        // Row 0 is unchanged here, yet the length drops from 3 to 1, so one reset stands for
        // everything and no dataChanged comes.
        QTest::newRow("shorter") << QVariantList{row("a", 1)} << 1 << QList<int>{};
        QTest::newRow("empty") << QVariantList{} << 1 << QList<int>{};
        QTest::newRow("longer") << QVariantList{row("a", 1), row("b", 2), row("c", 3), row("d", 4)} << 1 << QList<int>{};
    }
    void changesInPlaceOrResets()
    {
        QFETCH(QVariantList, next);
        QFETCH(int, resets);
        QFETCH(QList<int>, changedRows);
        RowsModel m({"title", "count", "color"});
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setRows({row("a", 1), row("b", 2), row("c", 3)});
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset), changed(&m, &QAbstractItemModel::dataChanged),
            count(&m, &RowsModel::countChanged), rowsSignal(&m, &RowsModel::rowsChanged);
        m.setRows(next);
        QCOMPARE(reset.size(), resets);
        QCOMPARE(rowsSignal.size(), resets || !changedRows.isEmpty() ? 1 : 0);  // once per new list, none when equal
        QCOMPARE(count.size(), resets);
        QList<int> rows;
        for (const QList<QVariant> &args : changed) {
            // The arguments are the top left and bottom right index: each signal must cover a
            // single row, or the row list below would miss some.
            QCOMPARE(args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row());
            rows << args.at(0).toModelIndex().row();
        }
        QCOMPARE(rows, changedRows);
        QCOMPARE(m.rows(), next);
        QCOMPARE(m.count(), int(next.size()));
        for (int i = 0; i < m.count(); ++i)
            QCOMPARE(m.data(m.index(i), roleOf(m, "count")), next.at(i).toMap().value("count"));
    }
};

QTEST_GUILESS_MAIN(TestUiRowsModel)
#include "test_ui_rows_model.moc"
