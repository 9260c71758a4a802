import QtQuick
import QtQuick.Controls
import TavrixNotes

// A round button with a Material glyph and a tooltip.
AbstractButton {
    id: control
    property string glyph
    property color tint: Theme.textMuted
    property real glyphSize: 20
    property string tip

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip
    AppToolTip { visible: (control.hovered || control.visualFocus) && control.tip !== ""; text: control.tip; delay: 500 }

    contentItem: MaterialIcon {
        glyph: control.glyph
        size: control.glyphSize
        color: control.enabled ? control.tint : Theme.tone(control.tint, 0.38)
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Theme.tone(Theme.text, 0.12) : control.hovered ? Theme.tone(Theme.text, 0.06)
                                                                            : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.secondary
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
