import QtQuick
import QtQuick.Controls
import TavrixNotes

// A round glyph button.
AbstractButton {
    id: control
    property string iconName
    property color iconColor: Theme.textMuted
    property real iconSize: 22

    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: ToolTip.text

    contentItem: AppIcon {
        name: control.iconName
        size: control.iconSize
        color: control.enabled ? control.iconColor : Theme.tone(control.iconColor, 0.38)
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Theme.tone(Theme.text, 0.12) : control.hovered ? Theme.tone(Theme.text, 0.06)
                                                                            : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.secondary
    }
    // The text is the attached ToolTip.text, given by each button.
    AppToolTip { visible: control.hovered && text !== ""; text: control.ToolTip.text; delay: 600 }
}
