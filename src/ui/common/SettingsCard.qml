import QtQuick
import TavrixNotes

// The rounded card under a settings heading.
Rectangle {
    radius: 20
    color: Theme.tone(Theme.surface, Theme.dark ? 0.6 : 0.35)
    border.width: 1
    border.color: Theme.tone(Theme.outline, Theme.dark ? 0.15 : 0.1)
}
