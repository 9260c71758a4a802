import QtQuick
import TavrixNotes

// Fourteen columns, oldest first: the count, a bar from 18 to 110 units high, the day of the month. Bars
// grow to a new height over 260 ms + 24 ms per column.
Item {
    id: chart
    property RowsModel days   // {count, fraction, dayLabel}
    implicitHeight: 172

    Row {
        anchors.fill: parent
        Repeater {
            model: chart.days
            Item {
                id: column
                required property int index
                required property int count
                required property real fraction
                required property string dayLabel
                width: parent.width / 14
                height: parent.height
                Column {
                    anchors.bottom: parent.bottom
                    x: 3
                    width: parent.width - 6
                    spacing: 0
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: column.count
                        font: Theme.labelSmall
                        color: Theme.primary
                    }
                    Item { width: 1; height: 4 }
                    Rectangle {
                        objectName: "activityBar"
                        width: parent.width
                        height: column.fraction * 92 + 18
                        radius: 8
                        gradient: Gradient {
                            GradientStop { position: 0; color: Theme.primary }
                            GradientStop { position: 1; color: Theme.tertiary }
                        }
                        Behavior on height { NumberAnimation { duration: 260 + 24 * column.index; easing.type: Easing.OutCubic } }
                    }
                    Item { width: 1; height: 8 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: column.dayLabel
                        font: Theme.bodySmall
                        color: Theme.textMuted
                    }
                }
            }
        }
    }
}
