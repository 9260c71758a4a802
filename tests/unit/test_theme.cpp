/*
 * Checks how the theme turns a light or dark mode and an optional accent into concrete colours,
 * and how the palette object reports changes to them. The static functions are tested first as
 * pure calculations with exact expected hex values; the later palette test then walks one object
 * through a fixed sequence of setters and counts its notifications. Expected colours are written
 * out as literals instead of being computed the same way as the theme, so a change in rounding or
 * in a base colour shows up as a failure. The test functions share no state, so each can run
 * alone.
 */
#include "ui/theme/app_theme.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;

namespace {

// Alpha is dropped here, so two colours that differ just in opacity compare equal; use hexArgb or
// alpha() where opacity matters. QColor::name gives lower-case digits, hence toUpper to match the
// literals.
QString hex(const QColor &c) { return c.name(QColor::HexRgb).toUpper(); }
QString hexArgb(const QColor &c) { return c.name(QColor::HexArgb).toUpper(); }

// Lets a table row write "" for "no accent chosen". The empty text has to become nullopt here,
// which makes the scheme fall back to the theme's own accent.
std::optional<QColor> accentOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return QColor(text);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void blendOverDrawsOnOpaqueBackground()
    {
        const QColor white(0xFF, 0xFF, 0xFF);
        // An exact mix would give red 91 * 0.14 + 255 * 0.86 = 232.04, which rounds to E8, yet E7
        // is expected. The value pins the 8-bit rounding of the blend, so replacing it with plain
        // floating point and a final round breaks this line.
        QCOMPARE(hex(AppTheme::blendOver(QColor("#5B4BEA"), 0.14, white)), QStringLiteral("#E7E5FC"));
        // Opacity 0 must give back the background and opacity 1 the colour itself, with no
        // rounding loss at either end.
        QCOMPARE(AppTheme::blendOver(QColor("#5B4BEA"), 0.0, white), white);
        QCOMPARE(AppTheme::blendOver(QColor("#5B4BEA"), 1.0, white), QColor("#5B4BEA"));
        // A translucent input colour is drawn at the given opacity, not at its own.
        QCOMPARE(AppTheme::blendOver(QColor::fromRgb(0x5B, 0x4B, 0xEA, 10), 1.0, white), QColor("#5B4BEA"));
        QCOMPARE(AppTheme::blendOver(QColor("#5B4BEA"), 0.5, white).alpha(), 255);
        // Unlike blendOver, tone keeps the colour and puts the opacity in the alpha channel: 0.7 *
        // 255 = 178.5, rounded up to 179, which is B3.
        QCOMPARE(hexArgb(AppTheme::tone(QColor("#D5DEEA"), 0.7)), QStringLiteral("#B3D5DEEA"));
    }

    void defaultAccent()
    {
        QCOMPARE(hex(AppTheme::light().primary), QStringLiteral("#5B4BEA"));
        QCOMPARE(hex(AppTheme::dark().primary), QStringLiteral("#8B5CF6"));
        // An invalid colour counts as no choice.
        QCOMPARE(hex(AppTheme::light(QColor()).primary), QStringLiteral("#5B4BEA"));
    }

    void containers_data()
    {
        QTest::addColumn<QString>("accent");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("primaryContainer");
        QTest::addColumn<QString>("secondaryContainer");
        QTest::addColumn<QString>("tertiaryContainer");
        QTest::addColumn<QString>("fieldFill");
        // accent 14 % / 22 %, secondary 12 % / 18 %, tertiary 14 % / 18 %, field 2.5 % / 4 %, over the surface
        QTest::newRow("light default") << "" << false << "#E7E5FC" << "#E0EFF0" << "#F9EBDB" << "#FBFAFE";
        QTest::newRow("dark default") << "" << true << "#2E234E" << "#143440" << "#3C2C1B" << "#181627";
        // The green accent moves just the first and the last colour. The secondary and tertiary
        // containers equal those of the default row of the same mode, which shows that they are
        // not mixed from the accent.
        QTest::newRow("light green") << "#10B981" << false << "#DDF5ED" << "#E0EFF0" << "#F9EBDB" << "#F9FDFC";
        QTest::newRow("dark green") << "#10B981" << true << "#133834" << "#143440" << "#3C2C1B" << "#131A22";
    }
    void containers()
    {
        // QFETCH finds a column by the variable's own name, so a column and its variable have to
        // be renamed together.
        QFETCH(QString, accent);
        QFETCH(bool, dark);
        QFETCH(QString, primaryContainer);
        QFETCH(QString, secondaryContainer);
        QFETCH(QString, tertiaryContainer);
        QFETCH(QString, fieldFill);
        const ColorScheme s = AppTheme::scheme(dark, accentOf(accent));
        QCOMPARE(hex(s.primaryContainer), primaryContainer);
        QCOMPARE(hex(s.secondaryContainer), secondaryContainer);
        QCOMPARE(hex(s.tertiaryContainer), tertiaryContainer);
        QCOMPARE(hex(s.fieldFill), fieldFill);
        // hex() cannot see alpha, so opacity is checked separately: the containers have to be
        // finished opaque colours, not translucent layers left for the painter to mix.
        for (const QColor &c : {s.primaryContainer, s.secondaryContainer, s.tertiaryContainer, s.fieldFill})
            QCOMPARE(c.alpha(), 255);
    }

    // The accent reaches primary, its container, the buttons and the floating action button (primary);
    // focus rings, navigation and progress use the secondary colour, which the accent leaves alone.
    void accentReachesOnlyAccentRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void accentReachesOnlyAccentRoles()
    {
        QFETCH(bool, dark);
        const ColorScheme plain = AppTheme::scheme(dark);
        const ColorScheme green = AppTheme::scheme(dark, QColor("#10B981"));
        QCOMPARE(hex(green.primary), QStringLiteral("#10B981"));
        QVERIFY(green.primaryContainer != plain.primaryContainer);
        // 0.38 * 255 = 96.9, rounded to 97, which is 61 in hex and stands in front of the accent's
        // own digits.
        QCOMPARE(hexArgb(green.buttonDisabledFill), QStringLiteral("#6110B981"));  // 38 %
        // Border and track are compared through hex(), so only their red, green and blue are
        // pinned to the accent; their opacity may change without failing here.
        QCOMPARE(hex(green.outlinedButtonBorder), QStringLiteral("#10B981"));
        QCOMPARE(hex(green.progressTrack), QStringLiteral("#10B981"));
        QCOMPARE(green.secondary, plain.secondary);
        QCOMPARE(green.navIndicator, plain.navIndicator);
        QCOMPARE(green.switchTrackOn, plain.switchTrackOn);
        // Ties the navigation indicator to the secondary colour of the scheme without an accent.
        // The two checks above would also pass if it had some unrelated constant colour.
        QCOMPARE(hex(green.navIndicator), hex(plain.secondary));
    }

    void fixedRoles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("onTertiary");
        QTest::addColumn<QString>("onPrimaryContainer");
        QTest::addColumn<QString>("outlineVariant");
        QTest::addColumn<QString>("border");
        QTest::addColumn<QString>("containerHigh");
        QTest::addColumn<QString>("snackbar");
        // The two lines share one base colour and differ in opacity: B3 is 179/255, about 0.70,
        // and E6 is 230/255, about 0.90. The dark row does the same with 6B (about 0.42) and 8C
        // (about 0.55).
        QTest::newRow("light") << false << "#FFFFFF" << "#27115F" << "#B3D5DEEA" << "#E6D5DEEA" << "#E2E8F0"
                               << "#182033";
        QTest::newRow("dark") << true << "#211300" << "#EFE7FF" << "#6B343B50" << "#8C343B50" << "#1C1C29"
                              << "#1C1C29";
    }
    void fixedRoles()
    {
        QFETCH(bool, dark);
        // An accent unlike either default is passed on purpose: a role that starts to depend on
        // the accent no longer matches its literal. Even onPrimaryContainer stays fixed, although
        // the container beneath it follows the accent.
        const ColorScheme s = AppTheme::scheme(dark, QColor("#EF476F"));
        QTEST(hex(s.onTertiary), "onTertiary");
        QTEST(hex(s.onPrimaryContainer), "onPrimaryContainer");
        QTEST(hexArgb(s.outlineVariant), "outlineVariant");
        QTEST(hexArgb(s.border), "border");
        QTEST(hex(s.surfaceContainerHigh), "containerHigh");
        QTEST(hex(s.snackbar), "snackbar");
    }

    // Links: the accent where it reads (4.5:1) on the background, the surface and the raised container,
    // lightened (dark theme) or darkened (light theme) where it does not.
    void linkIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<bool>("keptAsIs");
        // The default violet #8B5CF6 reaches about 4.75:1 on the dark background #07070B but only
        // about 3.98:1 on the raised container #1C1C29. One failing ground is enough, so the link
        // has to be lightened.
        QTest::newRow("dark, default") << true << "" << false;
        QTest::newRow("dark, navy") << true << "#1E3A8A" << false;
        QTest::newRow("dark, amber") << true << "#F59E0B" << true;
        // #5B4BEA still has about 4.68:1 on #E2E8F0, the raised container of the light theme, so
        // it stays unchanged.
        QTest::newRow("light, default") << false << "" << true;
        QTest::newRow("light, yellow") << false << "#FACC15" << false;
        QTest::newRow("light, navy") << false << "#1E3A8A" << true;
    }
    void linkIsReadable()
    {
        QFETCH(bool, dark);
        QFETCH(QString, accent);
        QFETCH(bool, keptAsIs);
        const ColorScheme s = AppTheme::scheme(dark, accentOf(accent));
        for (const QColor &ground : {s.background, s.surface, s.surfaceContainerHigh})
            QVERIFY2(AppTheme::contrast(s.link, ground) >= 4.5,
                     qPrintable(hex(s.link) + " on " + hex(ground) + ": " + QString::number(AppTheme::contrast(s.link, ground))));
        // Checked in both directions: a readable accent must not be touched, and an unreadable one
        // must really differ from primary.
        QCOMPARE(s.link == s.primary, keptAsIs);
    }
    void contrastRatio()
    {
        // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black and
        // white give 1.05 / 0.05 = 21 and equal colours give 1.
        QCOMPARE(AppTheme::contrast(QColor("#000000"), QColor("#FFFFFF")), 21.0);
        QCOMPARE(AppTheme::contrast(QColor("#777777"), QColor("#777777")), 1.0);
        QVERIFY(qAbs(AppTheme::contrast(QColor("#0000EE"), QColor("#07070B")) - 2.14) < 0.01);  // the default link blue on the dark background
    }

    void paletteFollowsModeAndAccent()
    {
        AppPalette p;
        // The spy has to exist before the first setter call, since the counts below cover every
        // change from here on.
        QSignalSpy changed(&p, &AppPalette::changed);
        QCOMPARE(hex(p.primary()), QStringLiteral("#8B5CF6"));  // dark until told otherwise
        p.setDark(false);
        QCOMPARE(hex(p.primary()), QStringLiteral("#5B4BEA"));
        QCOMPARE(hex(p.surface()), QStringLiteral("#FFFFFF"));
        p.setAccentColor(QColor("#16C7D9"));
        QCOMPARE(hex(p.primary()), QStringLiteral("#16C7D9"));
        // Equal because the palette is in light mode, where the container takes 14 % of the accent
        // over the surface. In dark mode the share is 22 % and the same call would not match.
        QCOMPARE(hex(p.blend(QColor("#16C7D9"), 0.14)), hex(AppTheme::light(QColor("#16C7D9")).primaryContainer));
        p.setAccentColor(QColor("#16C7D9"));  // no change, no notification
        // One notification for setDark and one for the first setAccentColor; the repeated accent
        // adds none.
        QCOMPARE(changed.count(), 2);
        p.setAccentColor(QColor());  // back to none: the theme's own accent
        QCOMPARE(hex(p.primary()), QStringLiteral("#5B4BEA"));
        QCOMPARE(changed.count(), 3);
    }

    // Letter spacing is dropped for any letter of the Arabic blocks (their letters join), kept otherwise.
    void trackingSkipsArabicScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("latin") << QStringLiteral("SETTINGS") << 2.5;
        QTest::newRow("empty") << QString() << 2.5;
        QTest::newRow("arabic") << QStringLiteral("الإعدادات") << 0.0;
        QTest::newRow("one arabic letter in latin") << (QStringLiteral("Tavrix ") + QChar(0x0628)) << 0.0;
        // The edges are tested from both sides: 05FF is just outside and keeps its spacing, while
        // FB50 and FEFF are inside and lose it. 0800 lies between them and keeps it, so one wide
        // range from 0600 to FEFF would fail.
        QTest::newRow("hebrew, just below the block") << QString(QChar(0x05FF)) << 2.5;
        QTest::newRow("presentation forms B, last") << QString(QChar(0xFEFF)) << 0.0;
        QTest::newRow("presentation forms A, first") << QString(QChar(0xFB50)) << 0.0;
        QTest::newRow("between the blocks") << QString(QChar(0x0800)) << 2.5;
        QTest::newRow("japanese") << QStringLiteral("設定") << 2.5;
    }
    void trackingSkipsArabicScript()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // Comparison of doubles is relative in QCOMPARE, so an expected 0.0 is met only by an
        // exact zero, not by a tiny spacing.
        QCOMPARE(AppPalette::tracking(text, 2.5), expected);
    }
};

// No window or display is needed, as colours are plain values. The moc include below has to stay
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTheme)
#include "test_theme.moc"
