import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A bar across the top of the window about the notes kept on this device: the local store was damaged and
// recovered, or it cannot be written. Stays until dismissed; its close button is reached with Tab.
Rectangle {
    id: bar
    property string text
    // Recovered: nothing is wrong any more, so a calmer tone than for a store that cannot be written.
    property bool calm: false
    signal dismissed()

    objectName: "storeNotice"
    visible: text !== ""
    implicitHeight: visible ? Math.max(row.implicitHeight, 44) + 16 : 0
    color: calm ? Theme.secondaryContainer : Theme.error
    readonly property color foreground: calm ? Theme.textOnSecondaryContainer : Theme.textOnError

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12

        MaterialIcon {
            glyph: bar.calm ? "info" : "warning"
            size: 22
            color: bar.foreground
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            objectName: "storeNoticeText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: bar.text
            color: bar.foreground
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
        }
        AbstractButton {
            id: closeButton
            objectName: "storeNoticeClose"
            implicitWidth: 44
            implicitHeight: 44
            Layout.alignment: Qt.AlignVCenter
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.name: S.close
            AppToolTip { visible: closeButton.hovered; text: S.close; delay: 600 }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: bar.dismissed()
            contentItem: MaterialIcon { glyph: "close"; size: 22; color: bar.foreground }
            background: Rectangle {
                radius: width / 2
                color: closeButton.down ? Qt.rgba(0, 0, 0, 0.16) : closeButton.hovered ? Qt.rgba(0, 0, 0, 0.08)
                                                                                    : "transparent"
                border.width: closeButton.visualFocus ? 2 : 0
                border.color: bar.foreground
            }
        }
    }
}
