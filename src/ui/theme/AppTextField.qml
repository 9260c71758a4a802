import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed text field: filled, rounded, a floating label, a leading glyph and an optional trailing
// control (the `trailing` item is placed at the end).
TextField {
    id: control
    property string label
    property string iconName
    property bool hasError: false
    property alias trailing: trailingSlot.data

    readonly property bool raised: activeFocus || text.length > 0
    readonly property int startInset: iconName !== "" ? 48 : Theme.fieldPaddingH
    readonly property int endInset: trailingSlot.children.length > 0 ? 48 : Theme.fieldPaddingH

    font: Theme.bodyLarge
    color: Theme.text
    selectionColor: Theme.tone(Theme.secondary, 0.35)
    selectedTextColor: Theme.text
    placeholderTextColor: Theme.hint
    verticalAlignment: TextInput.AlignVCenter
    leftPadding: LayoutMirroring.enabled ? endInset : startInset
    rightPadding: LayoutMirroring.enabled ? startInset : endInset
    topPadding: label !== "" ? 24 : Theme.fieldPaddingV
    bottomPadding: label !== "" ? 8 : Theme.fieldPaddingV
    implicitHeight: 58
    Accessible.name: label

    readonly property alias textMenu: textMenu
    AppTextMenuArea { id: textMenu }
    function openTextMenu(x: real, y: real): AppTextMenu { return textMenu.openMenu(x, y) }

    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.fieldFill
        border.width: control.hasError ? (control.activeFocus ? Theme.fieldBorderFocused : Theme.fieldBorderError)
                                       : (control.activeFocus ? Theme.fieldBorderFocused : 1)
        border.color: control.hasError ? Theme.error : control.activeFocus ? Theme.secondary : Theme.border

        AppIcon {
            visible: control.iconName !== ""
            name: control.iconName
            size: 22
            color: control.activeFocus ? Theme.secondary : Theme.textMuted
            anchors.verticalCenter: parent.verticalCenter
            x: control.LayoutMirroring.enabled ? parent.width - width - 16 : 16
        }
        Label {
            visible: control.label !== ""
            text: control.label
            color: control.hasError ? Theme.error : control.activeFocus ? Theme.secondary : Theme.textMuted
            font.family: Theme.fontFamily
            font.weight: 700
            font.pixelSize: control.raised ? 12 : 14
            x: control.LayoutMirroring.enabled ? parent.width - width - control.startInset : control.startInset
            y: control.raised ? 7 : (parent.height - height) / 2
            Behavior on y { NumberAnimation { duration: 120 } }
        }
        Item {
            id: trailingSlot
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            x: control.LayoutMirroring.enabled ? 6 : parent.width - width - 6
        }
    }
}
