import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed tooltip, placed as the style places it (above its parent, centred): white text on the floating
// messages' colour, on an opaque panel with a border under every renderer. A child of the item it explains:
//     AppToolTip { visible: control.hovered; text: S.refresh }
ToolTip {
    id: tip
    delay: 500
    padding: 7
    horizontalPadding: 12
    font.family: Theme.fontFamily
    font.pixelSize: 12
    font.weight: 700

    contentItem: Text {
        text: tip.text
        font: tip.font
        color: "white"
        wrapMode: Text.Wrap
    }
    background: AppPopupBackground {
        implicitWidth: 24
        implicitHeight: 30
        radius: 8
        shadow: false
        color: Theme.snackbar
        borderColor: Theme.tooltipBorder
    }
}
