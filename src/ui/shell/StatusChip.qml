import QtQuick
import QtQuick.Layouts
import TavrixNotes

// The server connection state with the number of changes waiting to be sent.
Rectangle {
    id: chip
    property string status: "connecting"   // online, offline, connecting
    property int pendingCount: 0
    readonly property color statusColor: status === "online" ? Theme.primary
                                       : status === "offline" ? Theme.orange : Theme.textMuted
    readonly property bool showsBadge: pendingCount > 0

    implicitHeight: 40
    radius: 12
    color: Theme.tone(statusColor, 0.05)
    border.width: 1
    border.color: Theme.tone(statusColor, 0.2)
    Behavior on color { ColorAnimation { duration: 200 } }

    // The glyph breathes while the state is in motion (connecting) and for a few breaths after a change;
    // a settled chip does not animate, so an idle window draws nothing.
    readonly property bool settling: status === "connecting" || settleTimer.running
    property int settleFor: 8000
    Timer { id: settleTimer; interval: chip.settleFor }
    onStatusChanged: settleTimer.restart()
    onPendingCountChanged: settleTimer.restart()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 10
        PulseIcon {
            objectName: "statusGlyph"
            pulsing: chip.settling
            glyph: chip.status === "online" ? "wifi" : chip.status === "offline" ? "wifi_off" : "sync"
            tint: chip.statusColor
            size: 16
        }
        Text {
            objectName: "statusText"
            Layout.fillWidth: true
            text: chip.status === "online" ? S.online : chip.status === "offline" ? S.offline : S.syncing
            color: chip.statusColor
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: 900
            font.letterSpacing: Theme.tracking(text, 1.5)
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "pendingBadge"
            visible: chip.showsBadge
            radius: 8
            color: chip.statusColor
            implicitWidth: Math.max(24, badgeText.implicitWidth + 12)
            implicitHeight: 22
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: chip.pendingCount
                color: "black"
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: 900
            }
        }
    }
}
