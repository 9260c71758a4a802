import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed menu: entries (AppMenuItem) on an opaque panel with a border, under every renderer.
Menu {
    id: menu
    // Kept 8 px inside the window.
    margins: 8
    topPadding: 6
    bottomPadding: 6
    // As wide as the widest entry (the style's list gives the menu no width of its own).
    contentWidth: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }
    delegate: AppMenuItem { }
    background: AppPopupBackground {
        implicitWidth: 200
        implicitHeight: 48
    }
}
