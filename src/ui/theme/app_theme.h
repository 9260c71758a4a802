#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrix {

// The colour roles of one theme (light or dark), derived from the accent colour.
struct ColorScheme
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError;
    QColor background;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, shadow;

    // Control colours
    QColor border;               // cards, idle text fields, dialogs
    QColor fieldFill;            // text field background
    QColor hint;                 // text field placeholder
    QColor divider;
    QColor buttonDisabledFill, buttonDisabledText, buttonShadow;
    QColor outlinedButtonBorder;
    QColor cardShadow, dialogShadow;
    QColor navIndicator;
    QColor sliderInactive, sliderHalo;
    QColor switchTrackOn, switchThumbOff, switchTrackOff;
    QColor progressTrack;
    QColor chipSelected, chipDisabled, chipBorder;
    QColor sheetHandle;
    QColor snackbar;
    QColor link;                 // links in rendered Markdown: the accent, readable (4.5:1) on the surfaces
};

// Builds the light and dark colour schemes from the user's accent colour.
class AppTheme
{
public:
    static QColor defaultAccent(bool dark);
    // color with its alpha replaced by opacity (0..1).
    static QColor tone(const QColor &color, double opacity);
    // color drawn at opacity over the opaque background colour; the result is opaque.
    static QColor blendOver(const QColor &color, double opacity, const QColor &background);

    // WCAG 2 contrast ratio of two opaque colours (1 .. 21).
    static double contrast(const QColor &a, const QColor &b);
    // color moved towards white (dark) or black (light) until it has 4.5:1 against each of grounds.
    static QColor readable(const QColor &color, const QList<QColor> &grounds, bool dark);

    static ColorScheme light(std::optional<QColor> accent = std::nullopt);
    static ColorScheme dark(std::optional<QColor> accent = std::nullopt);
    static ColorScheme scheme(bool dark, std::optional<QColor> accent = std::nullopt);
};

// Every colour role of the palette, once: X(role) for each.
#define TAVRIX_PALETTE_ROLES(X) \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) \
    X(secondary) X(onSecondary) X(secondaryContainer) \
    X(onSecondaryContainer) \
    X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer) \
    X(error) X(onError) X(background) \
    X(surface) X(onSurface) X(onSurfaceVariant) \
    X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer) \
    X(surfaceContainerHigh) X(surfaceContainerHighest) \
    X(outline) X(outlineVariant) X(shadow) \
    X(border) X(fieldFill) X(hint) X(divider) \
    X(buttonDisabledFill) X(buttonDisabledText) X(buttonShadow) \
    X(outlinedButtonBorder) X(cardShadow) X(dialogShadow) \
    X(navIndicator) X(sliderInactive) X(sliderHalo) \
    X(switchTrackOn) X(switchThumbOff) X(switchTrackOff) \
    X(progressTrack) X(chipSelected) X(chipDisabled) X(chipBorder) \
    X(sheetHandle) X(snackbar) X(link)

// The current scheme for QML; the Theme singleton holds one and sets `dark` and `accentColor`.
// An invalid accentColor means "none chosen" (the theme's own default accent).
class AppPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed FINAL)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY changed FINAL)

#define TAVRIX_ROLE(name) Q_PROPERTY(QColor name READ name NOTIFY changed FINAL)
    TAVRIX_PALETTE_ROLES(TAVRIX_ROLE)
#undef TAVRIX_ROLE

public:
    explicit AppPalette(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor &color);

    // Colour helpers for screens: Theme.tone(c, 0.3), Theme.blend(c, 0.14).
    Q_INVOKABLE QColor tone(const QColor &color, double opacity) const { return AppTheme::tone(color, opacity); }
    Q_INVOKABLE QColor blend(const QColor &color, double opacity) const
    {
        return AppTheme::blendOver(color, opacity, m_scheme.surface);
    }
    // Letter spacing for a text: none for Arabic script, whose letters join (spacing tears them apart).
    Q_INVOKABLE static double tracking(const QString &text, double spacing);

#define TAVRIX_ROLE(name) QColor name() const { return m_scheme.name; }
    TAVRIX_PALETTE_ROLES(TAVRIX_ROLE)
#undef TAVRIX_ROLE

signals:
    void changed();

private:
    void rebuild();

    bool m_dark = true;
    QColor m_accent;
    ColorScheme m_scheme;
};

} // namespace tavrix
