// The editor's image button in the running application (Qt Quick's own file dialog, software renderer):
// the dialog starts in the pictures folder (the home folder when there is none), lists only images and
// folders, and draws the theme's surface.
#include "app_context.h"
#include "dev_server.h"
#include "platform/run_config.h"
#include "screen_tests.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

// References the module's static plugin so that the linker keeps it. Without it `import
// TavrixNotes` would not resolve, neither for the window nor for the snippet in themeColor().
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using test::findShown;

// The rows share one engine, window and sign-in. Each row therefore has to leave the editor closed
// again, or the next one would not start from the home page; HOME is the one setting cleanup()
// puts back for them.
class TestEditorPickersQml : public QObject
{
    Q_OBJECT

    test::DevServer m_server{test::DevServer::Options{.autoApprove = true}};
    test::TempProfile m_profile;
    std::unique_ptr<QQmlApplicationEngine> m_app;
    // Not owned here: it is the window opened in m_app, so it is cleared before the engine is
    // reset.
    QQuickWindow *m_window = nullptr;
    QByteArray m_home;

    QQuickItem *shown(const QString &name) const { return findShown(test::windowRoot(m_window), name); }
    // Asks the theme itself, so the expected colour follows the mode chosen by the row. The name
    // is pasted into QML source and must be a property of Theme; if the object cannot be created,
    // the result is an invalid colour.
    QColor themeColor(const char *name) const
    {
        QQmlComponent component(m_app.get());
        // The text is compiled from memory; the URL just gives it a base for imports and error
        // messages.
        component.setData("import QtQuick\nimport TavrixNotes\nQtObject { property color value: Theme." + QByteArray(name) + " }",
                          QUrl(QStringLiteral("qrc:/theme_color.qml")));
        // create() hands the object to its caller, hence the owning pointer.
        std::unique_ptr<QObject> reader(component.create());
        return reader ? reader->property("value").value<QColor>() : QColor();
    }
    // The names the dialog's folder model lists, in any order.
    static QStringList listed(QObject *model)
    {
        QStringList names;
        for (int i = 0; i < model->property("count").toInt(); ++i) {
            QVariant name;
            // The model is reached through its meta-object, by method name and argument types.
            // Should the call not match, the name stays null and is listed as an empty string,
            // which the comparison then shows.
            QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, name), Q_ARG(int, i),
                                      Q_ARG(QString, QStringLiteral("fileName")));
            names << name.toString();
        }
        // Makes the order independent of the model's own. Case is ignored, so holiday.png comes
        // before Scan.JPG and Trips; a case-sensitive sort would put the capitals first.
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    // The content is a single letter, not an image: the dialog is expected to choose by file name.
    // A failed check in here marks the test as failed but returns from this helper alone.
    static void touch(const QString &path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        m_home = qgetenv("HOME");
        QVERIFY(m_server.start());
        // A fresh random name for each run (12 of the UUID's 32 hex digits), so no earlier run's
        // sign-in is found. Profile and server are set before the window opens, because the test
        // needs the login page of this server.
        RunConfig::setProfile(QStringLiteral("pickers-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        RunConfig::setServerOverride(m_server.baseUrl());
        QVERIFY(!m_server.createUser(QStringLiteral("picky")).token.isEmpty());

        m_app = std::make_unique<QQmlApplicationEngine>();
        m_window = test::openMainWindow(*m_app, QSize(1200, 860));
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("loginPage")), 10000);
        AppContext::instance()->auth()->requestLogin(QStringLiteral("picky"), QStringLiteral("secret123"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homePage")), 10000);
    }

    // Runs after a failed row as well, so HOME does not keep pointing at a temporary folder that
    // is gone.
    void cleanup() { qputenv("HOME", m_home); }

    void cleanupTestCase()
    {
        m_window = nullptr;
        m_app.reset();
    }

    void imageButtonOpensPicturesWithImagesOnly_data()
    {
        QTest::addColumn<bool>("hasPictures");
        QTest::addColumn<QString>("themeMode");
        // The two rows together cover both start folders and both colour modes.
        QTest::newRow("pictures folder, light") << true << "light";
        QTest::newRow("no pictures folder, dark") << false << "dark";
    }
    void imageButtonOpensPicturesWithImagesOnly()
    {
        QFETCH(bool, hasPictures);
        QFETCH(QString, themeMode);
        AppContext::instance()->chooseThemeMode(themeMode);

        // A home of this row's own; where the pictures folder is comes from it (and the user's folder names).
        QTemporaryDir home;
        // Must come before the next line: QStandardPaths works the folder out from HOME at the
        // time of the call.
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY2(pictures.startsWith(home.path()), "the user's folder names (user-dirs.dirs) put the pictures folder outside home");
        // writableLocation() names a folder without creating it. In the second row the pictures
        // folder therefore does not exist, and the dialog has to fall back to home.
        const QString expectedFolder = hasPictures ? pictures : home.path();
        QVERIFY(QDir().mkpath(expectedFolder));
        // The capitals in Scan.JPG check that the filter ignores case; the text and PDF files must
        // not be listed.
        for (const char *name : {"holiday.png", "Scan.JPG", "notes.txt", "report.pdf"})
            touch(QDir(expectedFolder).filePath(QString::fromLatin1(name)));
        QVERIFY(QDir(expectedFolder).mkdir(QStringLiteral("Trips")));

        QObject *gate = m_app->rootObjects().constFirst()->findChild<QObject *>(QStringLiteral("rootGate"));
        QVERIFY(gate);
        // Two null arguments open the editor on a new note.
        QMetaObject::invokeMethod(gate, "openEditor", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(shown(QStringLiteral("new-note-hero")));
        QTRY_VERIFY(!gate->property("busy").toBool());  // pushed: the button stays where it is clicked
        QQuickItem *button = findShown(shown(QStringLiteral("new-note-hero")), QStringLiteral("imageButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());

        QQuickItem *list = nullptr;
        // The assignment is part of the condition, so every retry looks again and the successful
        // one leaves the item in `list`.
        QTRY_VERIFY((list = shown(QStringLiteral("fileDialogListView"))));
        auto *model = list->property("model").value<QObject *>();
        QVERIFY(model);
        QCOMPARE(model->property("folder").toUrl(), QUrl::fromLocalFile(expectedFolder));
        // Retried, since the folder model fills its list in the background after the folder is
        // set.
        QTRY_COMPARE(listed(model), QStringList({QStringLiteral("holiday.png"), QStringLiteral("Scan.JPG"), QStringLiteral("Trips")}));

        // Beside the list (in the dialog's padding) and below its buttons: the theme's surface, not the
        // editor below (the style draws its background through a shader effect, left out by this renderer).
        QQuickItem *dialog = list->parentItem();
        QObject *popup = dialog->parent();  // the popup owns its item
        QVERIFY(popup && popup->inherits("QQuickPopup"));
        QTRY_VERIFY(popup->property("opened").toBool());  // its opening transition is over
        const QImage frame = m_window->grabWindow();
        // Scene positions are in logical units and the grabbed image is in device pixels: at a
        // ratio of 2, the point (6, 100) is pixel (12, 200).
        const qreal ratio = frame.devicePixelRatio();
        const QPointF side = dialog->mapToScene(QPointF(6, list->y() + list->height() / 2));
        const QPointF foot = dialog->mapToScene(QPointF(6, dialog->height() - 6));
        QCOMPARE(frame.pixelColor((side * ratio).toPoint()).rgb(), themeColor("surface").rgb());
        QCOMPARE(frame.pixelColor((foot * ratio).toPoint()).rgb(), themeColor("surface").rgb());

        // Closes the dialog first; the editor below is still open and is finished separately.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("fileDialogListView")));
        QMetaObject::invokeMethod(shown(QStringLiteral("new-note-hero")), "finish", Q_ARG(bool, false));
        QTRY_VERIFY(!shown(QStringLiteral("new-note-hero")));
    }
};

QTEST_MAIN(TestEditorPickersQml)
#include "test_editor_pickers_qml.moc"
