// Keyboard conventions of a desktop program over Qt Quick: Enter and Return press the focused button.
#include "app_context.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The QML module is a static plugin, which needs this reference to its symbols to be linked in;
// without it the import of TavrixNotes in the test's QML would not resolve.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

class TestKeyboardQml : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;

    // Builds a window from QML source and hands ownership to the caller. The result is null when
    // the source has errors or its root is no window, and the component's errors are then printed
    // before the caller's check fails. The window must go before m_engine, which holds since
    // callers keep it in a local variable.
    std::unique_ptr<QQuickWindow> window(const QByteArray &qml)
    {
        QQmlComponent component(&m_engine);
        // The URL names no file to load; it is the base for relative references and the place
        // shown in error messages.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Keyboard.qml")));
        auto *made = qobject_cast<QQuickWindow *>(component.create());
        if (!made)
            qWarning() << component.errors();
        return std::unique_ptr<QQuickWindow>(made);
    }

private slots:
    void initTestCase()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        tavrix::AppContext::instance();  // installs the application's key handling
    }

    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("focused");
        // A row gives the key, the clicks expected after one press and the objectName of the item
        // that has the focus. The text field row expects 0, so a key handler that caught Return
        // everywhere would fail there.
        QTest::newRow("Return on a button") << int(Qt::Key_Return) << 1 << QStringLiteral("button");
        QTest::newRow("Enter on a button") << int(Qt::Key_Enter) << 1 << QStringLiteral("button");
        QTest::newRow("Space still does") << int(Qt::Key_Space) << 1 << QStringLiteral("button");
        QTest::newRow("a check box toggles") << int(Qt::Key_Return) << 1 << QStringLiteral("check");
        QTest::newRow("Return in a text field is the field's") << int(Qt::Key_Return) << 0 << QStringLiteral("field");
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, clicks);
        QFETCH(QString, focused);
        auto w = window(R"(
            import QtQuick
            import QtQuick.Controls
            import TavrixNotes
            Window {
                width: 300; height: 200; visible: true
                property int clicks: 0
                Column {
                    AppButton { objectName: "button"; text: "OK"; onClicked: clicks++ }
                    CheckBox { objectName: "check"; text: "Remember"; onClicked: clicks++ }
                    TextField { objectName: "field"; onAccepted: {} }
                }
            })");
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *target = w->findChild<QQuickItem *>(focused);
        QVERIFY(target);
        target->forceActiveFocus(Qt::TabFocusReason);
        // Checked before the key is sent, because with no focused item the row that expects 0
        // clicks would pass without testing anything.
        QVERIFY(target->hasActiveFocus());
        QTest::keyClick(w.get(), Qt::Key(key));
        QCOMPARE(w->property("clicks").toInt(), clicks);
        if (focused == u"check")
            QCOMPARE(target->property("checked").toBool(), true);
    }
};

QTEST_MAIN(TestKeyboardQml)
#include "test_keyboard_qml.moc"
