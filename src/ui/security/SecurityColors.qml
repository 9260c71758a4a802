pragma Singleton
import QtQuick

// The security page's own palette (the same in light and dark application themes).
QtObject {
    readonly property color ink: "#F5F7FB"
    readonly property color inkMuted: "#B3B9C8"
    readonly property color red: "#EF4444"
    readonly property color cyan: "#22D3EE"
}
