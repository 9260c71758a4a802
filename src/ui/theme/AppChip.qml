import QtQuick
import QtQuick.Controls
import TavrixNotes

// A chip: highest surface container, radius 12, outline border; selected in secondary at 14 % / 20 % with
// a secondary label (weight 800); disabled on muted text at 10 %.
AbstractButton {
    id: control
    property bool selected: false
    property string iconName

    checkable: false
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    font.family: Theme.fontFamily
    font.pixelSize: 13
    font.weight: selected ? 800 : 700

    contentItem: Row {
        spacing: 6
        AppIcon {
            visible: control.iconName !== ""
            name: control.iconName
            size: 16
            color: control.selected ? Theme.secondary : Theme.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: control.text
            font: control.font
            color: !control.enabled ? Theme.textMuted : control.selected ? Theme.secondary : Theme.text
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: Theme.chipRadius
        color: !control.enabled ? Theme.chipDisabled : control.selected ? Theme.chipSelected
                                                                        : Theme.surfaceContainerHighest
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.secondary : Theme.chipBorder
    }
}
