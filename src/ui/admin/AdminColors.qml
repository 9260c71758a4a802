pragma Singleton
import QtQuick

// The administration view's own dark palette (the same in light and dark application themes).
QtObject {
    readonly property color background: "#050508"
    readonly property color bar: "#000000"
    readonly property color panel: "#101018"
    readonly property color field: "#16161F"
    readonly property color tile: "#1A1A24"
    readonly property color ink: "#FFFFFF"
    readonly property color inkFaint: Qt.rgba(1, 1, 1, 0.6)
    readonly property color inkFainter: Qt.rgba(1, 1, 1, 0.38)
    readonly property color cyan: "#00E5FF"
    readonly property color red: "#FF5252"
    readonly property color orange: "#FFAB40"
    readonly property color green: "#00E676"
    readonly property color purple: "#B388FF"
    readonly property color blue: "#448AFF"

    // A colour by the name the view models use.
    function tint(name: string): color {
        switch (name) {
        case "red": return red
        case "orange": return orange
        case "green": return green
        case "purple": return purple
        case "blue": return blue
        default: return cyan
        }
    }
    function faded(c: color, alpha: real): color { return Qt.rgba(c.r, c.g, c.b, alpha) }
}
