pragma Singleton
import QtQuick
import TavrixNotes

// Colour roles, type scale and control looks of the current theme. Screens take colours only from here.
// The frame sets `dark` and `accentColor` (invalid: none chosen, the theme's default accent).
QtObject {
    id: theme
    property bool dark: true
    property color accentColor

    readonly property AppPalette palette: AppPalette {
        dark: theme.dark
        accentColor: theme.accentColor
    }

    // Colour scheme. The on-X roles are named textOnX.
    readonly property color accent: palette.primary
    readonly property color primary: palette.primary
    readonly property color textOnPrimary: palette.onPrimary
    readonly property color primaryContainer: palette.primaryContainer
    readonly property color textOnPrimaryContainer: palette.onPrimaryContainer
    readonly property color secondary: palette.secondary
    readonly property color textOnSecondary: palette.onSecondary
    readonly property color secondaryContainer: palette.secondaryContainer
    readonly property color textOnSecondaryContainer: palette.onSecondaryContainer
    readonly property color tertiary: palette.tertiary
    readonly property color textOnTertiary: palette.onTertiary
    readonly property color tertiaryContainer: palette.tertiaryContainer
    readonly property color textOnTertiaryContainer: palette.onTertiaryContainer
    readonly property color error: palette.error
    readonly property color textOnError: palette.onError
    readonly property color background: palette.background
    readonly property color surface: palette.surface
    readonly property color text: palette.onSurface
    readonly property color textMuted: palette.onSurfaceVariant
    readonly property color surfaceContainerLowest: palette.surfaceContainerLowest
    readonly property color surfaceContainerLow: palette.surfaceContainerLow
    readonly property color surfaceContainer: palette.surfaceContainer
    readonly property color surfaceContainerHigh: palette.surfaceContainerHigh
    readonly property color surfaceContainerHighest: palette.surfaceContainerHighest
    readonly property color outline: palette.outline
    readonly property color outlineVariant: palette.outlineVariant
    readonly property color shadow: palette.shadow

    // Fixed colours of a few screen elements (warning orange, indigo, the hero's purple bar).
    readonly property color orange: "#F59E0B"
    readonly property color indigo: "#4F46E5"
    readonly property color purple: "#8B5CF6"
    readonly property color success: "#10B981"

    // Controls
    readonly property color border: palette.border
    readonly property color divider: palette.divider
    readonly property color fieldFill: palette.fieldFill
    readonly property color hint: palette.hint
    readonly property color buttonDisabledFill: palette.buttonDisabledFill
    readonly property color buttonDisabledText: palette.buttonDisabledText
    readonly property color buttonShadow: palette.buttonShadow
    readonly property color outlinedButtonBorder: palette.outlinedButtonBorder
    readonly property color cardShadow: palette.cardShadow
    readonly property color dialogShadow: palette.dialogShadow
    readonly property color navIndicator: palette.navIndicator
    readonly property color sliderInactive: palette.sliderInactive
    readonly property color sliderHalo: palette.sliderHalo
    readonly property color switchTrackOn: palette.switchTrackOn
    readonly property color switchThumbOff: palette.switchThumbOff
    readonly property color switchTrackOff: palette.switchTrackOff
    readonly property color progressTrack: palette.progressTrack
    readonly property color chipSelected: palette.chipSelected
    readonly property color chipDisabled: palette.chipDisabled
    readonly property color chipBorder: palette.chipBorder
    readonly property color sheetHandle: palette.sheetHandle
    readonly property color snackbar: palette.snackbar
    readonly property color link: palette.link
    // Opaque borders of the panels (menus, drop-down lists, sheets, tooltips): the border over the surface.
    readonly property color popupBorder: blend(outline, dark ? 0.55 : 0.90)
    readonly property color tooltipBorder: dark ? outline : Qt.lighter(snackbar, 1.8)

    readonly property int cardRadius: 18
    readonly property int cardElevation: dark ? 5 : 2
    readonly property int cardMargin: 8
    readonly property int sheetRadius: 24
    readonly property int buttonRadius: 18
    readonly property int textButtonRadius: 14
    readonly property int buttonPaddingH: 24
    readonly property int buttonPaddingV: 15
    readonly property int fieldRadius: 18
    readonly property int fieldPaddingH: 18
    readonly property int fieldPaddingV: 16
    readonly property real fieldBorderFocused: 1.8
    readonly property real fieldBorderError: 1.4
    readonly property int iconSize: 24
    readonly property int navBarHeight: 68
    readonly property int snackbarRadius: 16
    readonly property int dialogRadius: 24
    readonly property int checkBoxRadius: 6
    readonly property int fabRadius: 20
    readonly property int chipRadius: 12
    readonly property int listPaddingH: 16
    readonly property int listPaddingV: 7

    // Type scale, in Plus Jakarta Sans (other scripts fall back to the system fonts).
    readonly property string fontFamily: "Plus Jakarta Sans"
    function _font(size: int, weight: int): font { return Qt.font({ family: fontFamily, pixelSize: size, weight: weight }) }
    readonly property font displayLarge: _font(34, 900)
    readonly property font displayMedium: _font(30, 900)
    readonly property font displaySmall: _font(25, 900)
    readonly property font headlineLarge: _font(29, 900)
    readonly property font headlineMedium: _font(24, 900)
    readonly property font headlineSmall: _font(20, 800)
    readonly property font titleLarge: _font(18, 800)
    readonly property font titleMedium: _font(16, 800)
    readonly property font titleSmall: _font(14, 700)
    readonly property font bodyLarge: _font(16, 500)
    readonly property font bodyMedium: _font(14, 500)
    readonly property font bodySmall: _font(12, 600)
    readonly property font labelLarge: _font(14, 800)
    readonly property font labelMedium: _font(12, 800)
    readonly property font labelSmall: _font(11, 800)
    readonly property real bodyLargeLineHeight: 1.45
    readonly property real bodyMediumLineHeight: 1.42
    readonly property real bodySmallLineHeight: 1.35
    // Colours that belong to a text style.
    readonly property color bodyMediumColor: tone(text, 0.86)
    readonly property color bodySmallColor: textMuted
    readonly property color labelColor: textMuted

    // Letter spacing for a text: none for Arabic script, whose letters join (spacing tears them apart).
    function tracking(text: string, spacing: real): real { return palette.tracking(text, spacing) }
    // The colour with its opacity replaced (0..1); blend: drawn at that opacity over the surface, opaque.
    function tone(c: color, opacity: real): color { return palette.tone(c, opacity) }
    function blend(c: color, opacity: real): color { return palette.blend(c, opacity) }
}
