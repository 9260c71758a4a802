import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed button. variant: "filled" (accent with white text), "outlined" (accent text and border) or
// "text" (accent text). busy shows a spinner before the text; subtitle adds a second, smaller line; raised
// gives a filled button its shadow.
Button {
    id: control
    property string variant: "filled"
    property bool busy: false
    property string iconName
    property string subtitle
    property color tint: Theme.primary
    property bool raised: false

    readonly property bool filled: variant === "filled"
    readonly property color foreground: filled ? (enabled ? Theme.textOnPrimary : Theme.buttonDisabledText)
                                               : (enabled ? tint : Theme.tone(tint, 0.38))

    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.weight: filled ? 900 : 800
    leftPadding: variant === "text" ? 12 : Theme.buttonPaddingH
    rightPadding: leftPadding
    topPadding: variant === "text" ? 8 : Theme.buttonPaddingV
    bottomPadding: topPadding
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            AppSpinner {
                visible: control.busy
                anchors.verticalCenter: parent.verticalCenter
                color: control.foreground
            }
            AppIcon {
                visible: control.iconName !== "" && !control.busy
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: 20
                color: control.foreground
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.text !== ""
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: control.text
                    font: control.font
                    color: control.foreground
                    elide: Text.ElideRight
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: control.subtitle !== ""
                    text: control.subtitle
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: 600
                    color: Theme.tone(control.foreground, 0.8)
                }
            }
        }
    }

    background: Rectangle {
        // The elevation: the shadow colour under the button, a little lower.
        Rectangle {
            visible: control.raised && control.filled && control.enabled
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -4
            radius: parent.radius
            color: Theme.buttonShadow
        }
        implicitHeight: control.variant === "text" ? 36 : 52
        radius: control.variant === "text" ? Theme.textButtonRadius : Theme.buttonRadius
        color: control.filled
               ? (control.enabled ? (control.down ? Qt.darker(control.tint, 1.1)
                                                  : control.hovered ? Qt.lighter(control.tint, 1.06) : control.tint)
                                  : Theme.buttonDisabledFill)
               : (control.down ? Theme.tone(control.tint, 0.16)
                               : control.hovered ? Theme.tone(control.tint, 0.08) : "transparent")
        border.width: control.variant === "outlined" ? 1 : (control.visualFocus ? 2 : 0)
        border.color: control.visualFocus ? Theme.secondary : Theme.outlinedButtonBorder
    }
}
