#pragma once

#include <QColor>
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

    static ColorScheme light(std::optional<QColor> accent = std::nullopt);
    static ColorScheme dark(std::optional<QColor> accent = std::nullopt);
    static ColorScheme scheme(bool dark, std::optional<QColor> accent = std::nullopt);
};

// The current scheme for QML; the Theme singleton holds one and sets `dark` and `accentColor`.
// An invalid accentColor means "none chosen" (the theme's own default accent).
class AppPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY changed)

#define TAVRIX_ROLE(name) Q_PROPERTY(QColor name READ name NOTIFY changed)
    TAVRIX_ROLE(primary) TAVRIX_ROLE(onPrimary) TAVRIX_ROLE(primaryContainer) TAVRIX_ROLE(onPrimaryContainer)
    TAVRIX_ROLE(secondary) TAVRIX_ROLE(onSecondary) TAVRIX_ROLE(secondaryContainer)
    TAVRIX_ROLE(onSecondaryContainer)
    TAVRIX_ROLE(tertiary) TAVRIX_ROLE(onTertiary) TAVRIX_ROLE(tertiaryContainer) TAVRIX_ROLE(onTertiaryContainer)
    TAVRIX_ROLE(error) TAVRIX_ROLE(onError) TAVRIX_ROLE(background)
    TAVRIX_ROLE(surface) TAVRIX_ROLE(onSurface) TAVRIX_ROLE(onSurfaceVariant)
    TAVRIX_ROLE(surfaceContainerLowest) TAVRIX_ROLE(surfaceContainerLow) TAVRIX_ROLE(surfaceContainer)
    TAVRIX_ROLE(surfaceContainerHigh) TAVRIX_ROLE(surfaceContainerHighest)
    TAVRIX_ROLE(outline) TAVRIX_ROLE(outlineVariant) TAVRIX_ROLE(shadow)
    TAVRIX_ROLE(border) TAVRIX_ROLE(fieldFill) TAVRIX_ROLE(hint) TAVRIX_ROLE(divider)
    TAVRIX_ROLE(buttonDisabledFill) TAVRIX_ROLE(buttonDisabledText) TAVRIX_ROLE(buttonShadow)
    TAVRIX_ROLE(outlinedButtonBorder) TAVRIX_ROLE(cardShadow) TAVRIX_ROLE(dialogShadow)
    TAVRIX_ROLE(navIndicator) TAVRIX_ROLE(sliderInactive) TAVRIX_ROLE(sliderHalo)
    TAVRIX_ROLE(switchTrackOn) TAVRIX_ROLE(switchThumbOff) TAVRIX_ROLE(switchTrackOff)
    TAVRIX_ROLE(progressTrack) TAVRIX_ROLE(chipSelected) TAVRIX_ROLE(chipDisabled) TAVRIX_ROLE(chipBorder)
    TAVRIX_ROLE(sheetHandle) TAVRIX_ROLE(snackbar)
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

#define TAVRIX_ROLE(name) QColor name() const { return m_scheme.name; }
    TAVRIX_ROLE(primary) TAVRIX_ROLE(onPrimary) TAVRIX_ROLE(primaryContainer) TAVRIX_ROLE(onPrimaryContainer)
    TAVRIX_ROLE(secondary) TAVRIX_ROLE(onSecondary) TAVRIX_ROLE(secondaryContainer)
    TAVRIX_ROLE(onSecondaryContainer)
    TAVRIX_ROLE(tertiary) TAVRIX_ROLE(onTertiary) TAVRIX_ROLE(tertiaryContainer) TAVRIX_ROLE(onTertiaryContainer)
    TAVRIX_ROLE(error) TAVRIX_ROLE(onError) TAVRIX_ROLE(background)
    TAVRIX_ROLE(surface) TAVRIX_ROLE(onSurface) TAVRIX_ROLE(onSurfaceVariant)
    TAVRIX_ROLE(surfaceContainerLowest) TAVRIX_ROLE(surfaceContainerLow) TAVRIX_ROLE(surfaceContainer)
    TAVRIX_ROLE(surfaceContainerHigh) TAVRIX_ROLE(surfaceContainerHighest)
    TAVRIX_ROLE(outline) TAVRIX_ROLE(outlineVariant) TAVRIX_ROLE(shadow)
    TAVRIX_ROLE(border) TAVRIX_ROLE(fieldFill) TAVRIX_ROLE(hint) TAVRIX_ROLE(divider)
    TAVRIX_ROLE(buttonDisabledFill) TAVRIX_ROLE(buttonDisabledText) TAVRIX_ROLE(buttonShadow)
    TAVRIX_ROLE(outlinedButtonBorder) TAVRIX_ROLE(cardShadow) TAVRIX_ROLE(dialogShadow)
    TAVRIX_ROLE(navIndicator) TAVRIX_ROLE(sliderInactive) TAVRIX_ROLE(sliderHalo)
    TAVRIX_ROLE(switchTrackOn) TAVRIX_ROLE(switchThumbOff) TAVRIX_ROLE(switchTrackOff)
    TAVRIX_ROLE(progressTrack) TAVRIX_ROLE(chipSelected) TAVRIX_ROLE(chipDisabled) TAVRIX_ROLE(chipBorder)
    TAVRIX_ROLE(sheetHandle) TAVRIX_ROLE(snackbar)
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
