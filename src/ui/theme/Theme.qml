pragma Singleton
import QtQuick

// Colour roles and type scale of the current theme. Screens take colours only from here.
QtObject {
    property bool dark: true
    property color accent: dark ? "#8B5CF6" : "#5B4BEA"

    readonly property color primary: accent
    readonly property color textOnPrimary: "#FFFFFF"
    readonly property color secondary: dark ? "#16C7D9" : "#087E8B"
    readonly property color tertiary: dark ? "#F59E0B" : "#D97706"
    readonly property color error: dark ? "#EF476F" : "#DC2626"
    readonly property color background: dark ? "#07070B" : "#F8FAFC"
    readonly property color surface: dark ? "#14141F" : "#FFFFFF"
    readonly property color surfaceContainerHighest: dark ? "#1C1C29" : "#F1F5F9"
    readonly property color text: dark ? "#F5F7FB" : "#0F172A"
    readonly property color textMuted: dark ? "#B3B9C8" : "#596275"
    readonly property color outline: dark ? "#343B50" : "#D5DEEA"

    readonly property string fontFamily: "Plus Jakarta Sans"

    // Type scale: size, weight.
    readonly property font titleMedium: Qt.font({ family: fontFamily, pixelSize: 16, weight: 700 })
    readonly property font bodyMedium: Qt.font({ family: fontFamily, pixelSize: 14, weight: 500 })
    readonly property font labelSmall: Qt.font({ family: fontFamily, pixelSize: 11, weight: 700 })

    function tone(c, opacity) { return Qt.rgba(c.r, c.g, c.b, opacity) }
}
