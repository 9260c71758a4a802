// The renderer choice: Qt Quick's software renderer where the machine has no GPU render node, unless the
// user chose a backend.
#include "platform/render_backend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;

class TestRenderBackend : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QByteArray>("backendVariable");
        QTest::addColumn<bool>("software");
        // "-" is a marker for choice(), which then passes a path that was never created. The empty
        // lists below give a folder that exists but holds nothing.
        QTest::newRow("no device folder") << QStringList{QStringLiteral("-")} << QByteArray() << true;
        QTest::newRow("card only, no render node") << QStringList{QStringLiteral("card0")} << QByteArray() << true;
        QTest::newRow("render node") << QStringList{QStringLiteral("card0"), QStringLiteral("renderD128")} << QByteArray() << false;
        QTest::newRow("no node, backend chosen") << QStringList() << QByteArray("QT_QUICK_BACKEND") << false;
        QTest::newRow("no node, RHI backend chosen") << QStringList() << QByteArray("QSG_RHI_BACKEND") << false;
    }
    void choice()
    {
        QFETCH(QStringList, nodes);
        QFETCH(QByteArray, backendVariable);
        QFETCH(bool, software);
        QTemporaryDir dir;
        QString driDir = dir.path();
        if (nodes == QStringList{QStringLiteral("-")}) {
            driDir = dir.filePath(QStringLiteral("missing"));
        } else {
            for (const QString &node : nodes) {
                // Opening for writing creates an empty ordinary file, so a row needs no real
                // device.
                QFile file(dir.filePath(node));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        // Both are cleared first: a value inherited from the shell that starts the test would turn
        // the "no node" rows from true to false.
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QSG_RHI_BACKEND");
        if (!backendVariable.isEmpty())
            qputenv(backendVariable.constData(), "opengl");
        QCOMPARE(preferSoftwareRenderer(driDir), software);
        // A failed QCOMPARE returns before this line; the clearing at the top then protects the
        // next row.
        if (!backendVariable.isEmpty())
            qunsetenv(backendVariable.constData());
    }
};

QTEST_GUILESS_MAIN(TestRenderBackend)
#include "test_render_backend.moc"
