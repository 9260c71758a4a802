import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The workspace's counters and the server's uptime.
Item {
    id: screen
    objectName: "statsScreen"
    property AdminSession session
    signal notice(string text, string kind)

    AdminStatsModel {
        id: stats
        objectName: "adminStatsModel"
        session: screen.session
        onNotice: (text, kind) => screen.notice(text, kind)
    }
    Component.onCompleted: stats.load()

    AppSpinner {
        objectName: "statsSpinner"
        anchors.centerIn: parent
        visible: stats.isLoading
        size: 36
        strokeWidth: 3
        color: AdminColors.cyan
    }
    Label {
        objectName: "statsEmpty"
        anchors.centerIn: parent
        visible: !stats.isLoading && !stats.hasStats
        text: "Veri alınamadı"
        color: AdminColors.inkFaint
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }

    component Heading: Label {
        color: AdminColors.cyan
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: 900
        font.letterSpacing: 2
        horizontalAlignment: Text.AlignLeft
    }

    Flickable {
        id: flick
        objectName: "statsFlick"
        anchors.fill: parent
        visible: !stats.isLoading && stats.hasStats
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            x: Math.max(16, (flick.width - width) / 2)
            y: 20
            width: Math.min(760, flick.width - 32)
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                Heading { Layout.fillWidth: true; text: "GENEL İSTATİSTİKLER" }
                AbstractButton {
                    id: statsRefreshButton
                    objectName: "statsRefreshButton"
                    implicitWidth: 36
                    implicitHeight: 36
                    Accessible.name: "Yenile"
                    onClicked: stats.load()
                    contentItem: MaterialIcon { glyph: "refresh"; size: 20; color: AdminColors.cyan }
                    background: Rectangle { radius: 18; color: statsRefreshButton.down ? Qt.rgba(1, 1, 1, 0.12) : "transparent" }
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 14
                rowSpacing: 14
                Repeater {
                    model: stats.tiles
                    StatCard {
                        required label
                        required value
                        required property string glyph
                        required property string accent
                        required property int index
                        objectName: "statTile" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        icon: glyph
                        color: AdminColors.tint(accent)
                    }
                }
            }
            Heading { Layout.topMargin: 8; text: "SUNUCU DURUMU" }
            StatCard {
                objectName: "uptimeTile"
                Layout.fillWidth: true
                label: "ÇALIŞMA SÜRESİ"
                value: stats.uptimeText
                icon: "timer"
                color: AdminColors.blue
            }
        }
    }
}
