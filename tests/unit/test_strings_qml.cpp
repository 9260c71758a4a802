/*
 * Checks the application's translated texts from the font up to the screen: glyph coverage of the
 * string table, the bridge's meta-object, QML bindings and a rendered window. initTestCase loads
 * the fonts first, and the font tests compare against the family name it keeps. The current
 * language is shared by the whole process and set through S::setLanguage or from QML, so cleanup
 * puts it back to English after each test. The QML tests compile small inline documents and read
 * the results back as properties of the created object.
 */
#include "app_fonts.h"
#include "l10n/app_strings.h"
#include "strings_bridge.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML module needs this reference to its plugin, or the linker may drop it;
// the inline documents below import TavrixNotes.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using tavrix::S;

namespace {

// Glyph 0 is the empty box a font shows for a character it lacks.
QStringList missingGlyphs(const QString &text, const QFont &font)
{
    QStringList missing;
    // QTextLayout lays out one paragraph and does not break at a newline, so each line gets a
    // layout of its own and the newline is never looked up as a character.
    for (const QString &line : text.split(u'\n')) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        // createLine returns an invalid line once the text is used up. Without lines the layout
        // has no glyph runs, and nothing would be found missing.
        while (layout.createLine().isValid()) {}
        layout.endLayout();
        // Text is split into runs by font, so a character drawn by a fallback font counts as
        // covered. A line with gaps in two runs is listed twice.
        for (const QGlyphRun &run : layout.glyphRuns())
            if (run.glyphIndexes().contains(0))
                missing << line;
    }
    return missing;
}

} // namespace

class TestStringsQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_family = tavrix::loadAppFonts(); }
    // Qt Test calls this after a failed test too, so a test that returns early in German or Arabic
    // does not change the texts the next one sees.
    void cleanup() { S::setLanguage(u"en"_qs); }

    void bundledTypefaceLoads()
    {
        QCOMPARE(m_family, u"Plus Jakarta Sans"_qs);
        QCOMPARE(QGuiApplication::font().family(), m_family);
        // A file that is not a font leaves the system font in place.
        const QString fallback = tavrix::loadAppFonts({u":/no/such/font.woff2"_qs});
        // The result goes to a local, so m_family still names the bundled typeface for the tests
        // that follow.
        QCOMPARE(fallback, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }

    void everyTextHasGlyphs()
    {
        const QFont font(m_family, 14);
        for (const S::Entry &e : S::table())
            for (int lang = 0; lang < S::languageCount; ++lang) {
                const QString text = QString::fromUtf8(e.texts[size_t(lang)]);
                const QStringList missing = missingGlyphs(text, font);
                // QVERIFY2 returns at the first failure, so the message names one key with its
                // uncovered lines, and later entries stay unchecked until that one passes.
                QVERIFY2(missing.isEmpty(), qPrintable(QString::fromLatin1(e.key) + u": "_qs + missing.join(u'|')));
            }
    }

    void everyKeyIsAQmlProperty()
    {
        // The static meta-object is enough to inspect the properties; no bridge or engine has to
        // be created.
        const QMetaObject &mo = tavrix::StringsBridge::staticMetaObject;
        for (const S::Entry &e : S::table()) {
            const int index = mo.indexOfProperty(e.key);
            QVERIFY2(index >= 0, e.key);
            // A text without parameters is a plain string, as in S.cancel. One with parameters is
            // a QJSValue that QML calls, as in S.daysAgo(3).
            QCOMPARE(mo.property(index).typeName(), e.params.isEmpty() ? "QString" : "QJSValue");
            // Bindings are evaluated again only when a notify signal tells them to; without one a
            // text would stay in the old language.
            QVERIFY2(mo.property(index).hasNotifySignal(), e.key);
            // A signal, slot or invokable named like a key would compete with the property for the
            // same name in QML. The count includes what QObject itself declares.
            for (int m = 0; m < mo.methodCount(); ++m)
                QVERIFY2(mo.method(m).name() != e.key, e.key);
        }
    }

    // The object is created once and read again after each language change, so new values can come
    // only from its bindings.
    void bindingsFollowTheLanguage()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // delete and export are reserved words in JavaScript but allowed after a dot; the keywords
        // property covers keys with such names.
        component.setData(R"(
            import QtQml
            import TavrixNotes
            QtObject {
                property string plain: S.cancel
                property string keywords: S.delete + "|" + S.export
                property string oneArg: S.daysAgo(3)
                property string twoArgs: S.footerInfo(2, "api.example")
                property bool rtl: S.rightToLeft
                property string heading: S.language
                function choose(code) { S.languageCode = code }
            }
        )", QUrl());
        std::unique_ptr<QObject> obj(component.create());
        QVERIFY2(obj, qPrintable(component.errorString()));
        QCOMPARE(obj->property("plain").toString(), u"Cancel"_qs);
        QCOMPARE(obj->property("keywords").toString(), u"Delete|EXPORT"_qs);
        QCOMPARE(obj->property("oneArg").toString(), u"3 days ago"_qs);

        S::setLanguage(u"de"_qs);
        QCOMPARE(obj->property("plain").toString(), u"Abbrechen"_qs);
        QCOMPARE(obj->property("keywords").toString(), u"Löschen|EXPORTIEREN"_qs);
        QCOMPARE(obj->property("oneArg").toString(), u"vor 3 Tagen"_qs);
        QCOMPARE(obj->property("twoArgs").toString(), u"Geräte: 2 • API: api.example"_qs);
        QCOMPARE(obj->property("rtl").toBool(), false);
        // S.language is the translated word for "language"; the code of the current one is
        // S.languageCode, which choose() assigns.
        QCOMPARE(obj->property("heading").toString(), u"Sprache"_qs);

        // From QML: the language is the application's.
        QMetaObject::invokeMethod(obj.get(), "choose", Q_ARG(QVariant, u"ar"_qs));
        QCOMPARE(S::currentLanguage(), u"ar"_qs);
        QCOMPARE(obj->property("oneArg").toString(), u"منذ 3 أيام"_qs);
        QCOMPARE(obj->property("rtl").toBool(), true);
    }

    void helpersForScreens()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import TavrixNotes
            QtObject {
                property string category: S.localizedCategoryName("travel", "x") + "|" + S.localizedCategoryName("srv-1", "Garden")
                property string lookedUp: S.text("trash") + "|" + S.text("nope")
                property string date: S.formatDate(new Date(Date.UTC(2026, 11, 14, 9, 5)), "yMMMM", "de")
                property string words: S.formatCompact(1234, "en")
                property string wrongArgs: S.retryInSeconds()
            }
        )", QUrl());
        // Set before the object exists, so the bindings are first evaluated in French.
        S::setLanguage(u"fr"_qs);
        std::unique_ptr<QObject> obj(component.create());
        QVERIFY2(obj, qPrintable(component.errorString()));
        // "travel" is a known category and is translated; "srv-1" is not, so the name passed with
        // it is shown.
        QCOMPARE(obj->property("category").toString(), u"Voyages|Garden"_qs);
        // An unknown key gives an empty string, hence nothing after the bar.
        QCOMPARE(obj->property("lookedUp").toString(), u"Corbeille|"_qs);
        // JavaScript months count from 0, so 11 is December. The 14th is far enough from the
        // month's ends for any time zone, and the explicit "de" wins over the current French.
        QCOMPARE(obj->property("date").toString(), u"Dezember 2026"_qs);
        QCOMPARE(obj->property("words").toString(), u"1.2K"_qs);
        QCOMPARE(obj->property("wrongArgs").toString(), QString());
    }

    // Renders Arabic, Japanese and Chinese texts; with TAVRIX_STRINGS_PICTURE set, saves the picture there.
    void renderedPicture()
    {
        QVariantList rows;
        for (const char *code : {"ar", "ja", "zh", "tr"}) {
            // Built for one code, so texts of four languages can stand in one window without
            // switching the current language.
            const S s{QString::fromLatin1(code)};
            rows << QVariantMap{{u"text"_qs, s.loginHeroSubtitle()}}
                 << QVariantMap{{u"text"_qs, s.moveToTrashConfirm(s.untitled()) + u"  "_qs + s.daysAgo(3)}};
        }
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Window {
                required property var rows
                width: 760; height: 440; visible: true; color: "white"
                Column {
                    x: 16; y: 16; width: parent.width - 32; spacing: 8
                    Repeater {
                        model: rows
                        Text { width: parent.width; text: modelData.text; font.pixelSize: 20; wrapMode: Text.Wrap }
                    }
                }
            }
        )", QUrl());
        // rows is a required property, so it has to be given at creation; setting it afterwards
        // would be too late.
        std::unique_ptr<QObject> obj(component.createWithInitialProperties({{u"rows"_qs, rows}}));
        QVERIFY2(obj, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(obj.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        // Samples every second pixel both ways: a 760 by 440 image gives 380 * 220 = 83600
        // samples, of which more than 500 must be dark. This proves that something was drawn on
        // the white, not that the text is right.
        int dark = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                dark += qGray(image.pixel(x, y)) < 128;
        QVERIFY2(dark > 500, "nothing was drawn");
        const QByteArray path = qgetenv("TAVRIX_STRINGS_PICTURE");
        if (!path.isEmpty())
            QVERIFY(image.save(QString::fromLocal8Bit(path)));
    }

private:
    QString m_family;
};

QTEST_MAIN(TestStringsQml)
#include "test_strings_qml.moc"
