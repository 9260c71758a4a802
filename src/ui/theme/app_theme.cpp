/*
 * Turns a light or dark flag and an optional accent colour into a full set of colour roles, and
 * keeps the current set for QML. The scheme builder starts from a fixed table per theme, mixes
 * some roles into opaque colours, leaves others translucent, and adjusts the link colour for
 * contrast. The palette object holds the flag and the accent. A real change of either rebuilds the
 * whole scheme, passes the link colour to the application's palette and then emits one signal
 * shared by all its properties.
 */
#include "ui/theme/app_theme.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace tavrix {

namespace {

QColor hex(QRgb rgb) { return QColor::fromRgb(rgb); }

int alpha8(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)); }

// Filled by position in base(), so a reordered or inserted member must be matched in both tables
// there.
struct BaseColors
{
    QColor secondary, tertiary, error, background, surface, surfaceHighest, text, mutedText, outline, shadow;
};

const BaseColors &base(bool dark)
{
    static const BaseColors light{hex(0x087E8B), hex(0xD97706), hex(0xDC2626), hex(0xF8FAFC), hex(0xFFFFFF),
                                  hex(0xF1F5F9), hex(0x0F172A), hex(0x596275), hex(0xD5DEEA), hex(0x1B2433)};
    static const BaseColors darkColors{hex(0x16C7D9), hex(0xF59E0B), hex(0xEF476F), hex(0x07070B),
                                       hex(0x14141F), hex(0x1C1C29), hex(0xF5F7FB), hex(0xB3B9C8),
                                       hex(0x343B50), hex(0x000000)};
    return dark ? darkColors : light;
}

} // namespace

QColor AppTheme::defaultAccent(bool dark) { return dark ? hex(0x8B5CF6) : hex(0x5B4BEA); }

QColor AppTheme::tone(const QColor &color, double opacity)
{
    QColor c = color.toRgb();
    c.setAlpha(alpha8(opacity));
    return c;
}

QColor AppTheme::blendOver(const QColor &color, double opacity, const QColor &background)
{
    // 8-bit source-over onto an opaque background, as a painter draws it.
    const int a = alpha8(opacity);
    const QColor fg = color.toRgb();
    const QColor bg = background.toRgb();
    // Integer division truncates, so a channel of 91 at a = 36 over 255 gives 59121 / 255 = 231.
    // The ends are exact: a = 255 returns the foreground, a = 0 the background. The alpha of
    // either input plays no part.
    auto mix = [a](int f, int b) { return (a * f + (255 - a) * b) / 255; };
    return QColor(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()));
}

double AppTheme::contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor rgb = c.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    };
    // The lighter colour goes on top, so the argument order does not matter; black and white give
    // 1.05 / 0.05 = 21.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppTheme::readable(const QColor &color, const QList<QColor> &grounds, bool dark)
{
    const QColor target = dark ? hex(0xFFFFFF) : hex(0x000000);
    const auto enough = [&](const QColor &c) {
        return std::all_of(grounds.cbegin(), grounds.cend(), [&](const QColor &g) { return contrast(c, g) >= 4.5; });
    };
    QColor c = color.toRgb();
    // Each step mixes from the original colour, not from the previous result, so step 3 is exactly
    // 15% of the way. Step 20 is the target itself and is returned whatever its contrast. A colour
    // that already passes, or an empty list of grounds, skips the loop.
    for (int step = 1; step <= 20 && !enough(c); ++step)
        c = blendOver(target, step / 20.0, color);
    return c;
}

ColorScheme AppTheme::scheme(bool dark, std::optional<QColor> accent)
{
    const BaseColors &b = base(dark);
    // An accent that is present but invalid counts as none.
    const QColor a = accent && accent->isValid() ? accent->toRgb() : defaultAccent(dark);
    const QColor white = hex(0xFFFFFF);
    // Mixed with the surface in advance, these roles are opaque and look the same wherever they
    // are drawn; those made with tone() let what lies beneath show through.
    auto over = [&](const QColor &c, double p) { return blendOver(c, p, b.surface); };
    auto lightDark = [dark](double l, double d) { return dark ? d : l; };

    ColorScheme s;
    s.primary = a;
    s.onPrimary = white;
    s.primaryContainer = over(a, lightDark(0.14, 0.22));
    s.onPrimaryContainer = dark ? hex(0xEFE7FF) : hex(0x27115F);
    s.secondary = b.secondary;
    s.onSecondary = white;
    s.secondaryContainer = over(b.secondary, lightDark(0.12, 0.18));
    s.onSecondaryContainer = dark ? hex(0xD6FBFF) : hex(0x042F36);
    s.tertiary = b.tertiary;
    s.onTertiary = dark ? hex(0x211300) : white;
    s.tertiaryContainer = over(b.tertiary, lightDark(0.14, 0.18));
    s.onTertiaryContainer = dark ? hex(0xFFE7B8) : hex(0x3B2500);
    s.error = b.error;
    s.onError = white;
    s.background = b.background;
    s.surface = b.surface;
    s.onSurface = b.text;
    s.onSurfaceVariant = b.mutedText;
    if (dark) {
        s.surfaceContainerLowest = hex(0x07070B);
        s.surfaceContainerLow = hex(0x0D0D14);
        s.surfaceContainer = b.surface;
        s.surfaceContainerHigh = hex(0x1C1C29);
        s.surfaceContainerHighest = hex(0x1C1C29);
    } else {
        // The light steps do not darken in order: High is the darkest, and Highest equals Low.
        s.surfaceContainerLowest = hex(0xF8FAFC);
        s.surfaceContainerLow = hex(0xF1F5F9);
        s.surfaceContainer = b.surface;
        s.surfaceContainerHigh = hex(0xE2E8F0);
        s.surfaceContainerHighest = hex(0xF1F5F9);
    }
    s.outline = b.outline;
    s.outlineVariant = tone(b.outline, lightDark(0.70, 0.42));
    s.shadow = b.shadow;

    s.border = tone(b.outline, lightDark(0.90, 0.55));
    s.fieldFill = over(a, lightDark(0.025, 0.04));
    s.hint = tone(b.mutedText, 0.72);
    s.divider = tone(b.outline, lightDark(0.75, 0.50));
    s.buttonDisabledFill = tone(a, 0.38);
    s.buttonDisabledText = tone(white, 0.60);
    s.buttonShadow = tone(b.shadow, 0.18);
    s.outlinedButtonBorder = tone(a, lightDark(0.28, 0.38));
    s.cardShadow = tone(b.shadow, lightDark(0.08, 0.35));
    s.dialogShadow = tone(b.shadow, lightDark(0.12, 0.45));
    s.navIndicator = tone(b.secondary, lightDark(0.12, 0.18));
    s.sliderInactive = tone(a, lightDark(0.16, 0.20));
    s.sliderHalo = tone(b.secondary, 0.16);
    s.switchTrackOn = tone(b.secondary, 0.36);
    s.switchThumbOff = dark ? hex(0xCBD5E1) : white;
    s.switchTrackOff = tone(b.mutedText, lightDark(0.18, 0.22));
    s.progressTrack = tone(a, lightDark(0.14, 0.22));
    s.chipSelected = tone(b.secondary, lightDark(0.14, 0.20));
    s.chipDisabled = tone(b.mutedText, 0.10);
    s.chipBorder = tone(b.outline, lightDark(0.75, 0.50));
    s.sheetHandle = tone(b.mutedText, 0.45);
    s.snackbar = dark ? hex(0x1C1C29) : hex(0x182033);
    // Reads roles from s, so it must follow their assignment. surfaceContainerHigh is the darkest
    // of the three grounds in light and the lightest in dark, hence the hardest one for a link
    // moved towards black or white.
    s.link = readable(a, {s.background, s.surface, s.surfaceContainerHigh}, dark);
    return s;
}

ColorScheme AppTheme::light(std::optional<QColor> accent) { return scheme(false, accent); }
ColorScheme AppTheme::dark(std::optional<QColor> accent) { return scheme(true, accent); }

AppPalette::AppPalette(QObject *parent)
    : QObject(parent)
{
    // Fills the scheme before any getter can be called; nothing is connected yet to hear the
    // signal.
    rebuild();
}

void AppPalette::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuild();
}

void AppPalette::setAccentColor(const QColor &color)
{
    // Every invalid colour becomes the same empty one, and valid ones become RGB, because QColor's
    // comparison also looks at the colour model: the same accent given as HSV would otherwise
    // count as a change.
    const QColor next = color.isValid() ? color.toRgb() : QColor();
    if (next == m_accent)
        return;
    m_accent = next;
    rebuild();
}

void AppPalette::rebuild()
{
    m_scheme = AppTheme::scheme(m_dark, m_accent.isValid() ? std::optional<QColor>(m_accent) : std::nullopt);
    // Rich text (Markdown) takes its link colour from the application's palette when it is read.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Starts from the current palette so that its other roles survive. Without a GUI
        // application this part is skipped.
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Link, m_scheme.link);
        palette.setColor(QPalette::LinkVisited, m_scheme.link);
        QGuiApplication::setPalette(palette);
    }
    // Comes last, so that handlers which read rich text again already find the new link colour.
    emit changed();
}

double AppPalette::tracking(const QString &text, double spacing)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // One matching character anywhere drops the spacing for the whole text, mixed scripts
        // included. Testing single UTF-16 units is enough, as surrogates (0xD800 to 0xDFFF) lie
        // outside these ranges.
        if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x0870 && u <= 0x08FF)
            || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
            return 0;
    }
    return spacing;
}

} // namespace tavrix
