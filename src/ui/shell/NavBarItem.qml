import QtQuick
import QtQuick.Layouts
import TavrixNotes

// One destination of the bottom navigation bar.
Item {
    id: item
    property string icon
    property string activeIcon: icon
    property string shortLabel
    property bool selected: false
    signal tapped()

    Layout.fillWidth: true
    Layout.fillHeight: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: shortLabel
    Accessible.onPressAction: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Keys.onSpacePressed: tapped()

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 8, 76)
        height: 56
        radius: 16
        color: item.selected ? Theme.tone(Theme.primary, 0.12) : "transparent"
        border.width: item.selected || item.activeFocus ? 1 : 0
        border.color: item.activeFocus ? Theme.secondary : Theme.tone(Theme.primary, 0.3)
        Behavior on color { ColorAnimation { duration: 300 } }
        Rectangle {   // glow
            anchors.fill: parent
            anchors.margins: -3
            radius: 19
            color: "transparent"
            border.width: 3
            border.color: Theme.tone(Theme.primary, 0.1)
            opacity: item.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 3
        opacity: item.selected ? 1 : 0.5
        Behavior on opacity { NumberAnimation { duration: 300 } }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            glyph: item.selected ? item.activeIcon : item.icon
            size: 22
            color: item.selected ? Theme.primary : Theme.text
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: item.shortLabel
            color: item.selected ? Theme.primary : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: item.selected ? 900 : 600
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: item.tapped() }
}
