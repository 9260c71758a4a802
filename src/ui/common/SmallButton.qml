import QtQuick
import TavrixNotes

// The small text button at the end of a settings row.
AppButton {
    variant: "text"
    font.pixelSize: 12
    font.weight: 900
    font.letterSpacing: Theme.tracking(text, 1)
}
