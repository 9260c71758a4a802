import QtQuick
import TavrixNotes

// A 1 px divider in the outline colour at 75 % (light) / 50 % (dark).
Rectangle {
    implicitWidth: 100
    implicitHeight: 1
    color: Theme.divider
}
