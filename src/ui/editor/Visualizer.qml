import QtQuick
import TavrixNotes

// Twenty red bars whose heights follow the clock's milliseconds every 100 ms while shown.
// (levels is VisualizerLevels'.)
VisualizerLevels {
    id: visualizer

    implicitWidth: 300
    implicitHeight: 100

    Timer {
        interval: 100
        repeat: true
        running: visualizer.visible
        onTriggered: {
            const next = []
            for (let i = 0; i < 20; ++i)
                next.push(0.1 + 0.9 * (new Date().getMilliseconds() / 1000))
            visualizer.levels = next
        }
    }
    Repeater {
        model: 20
        Item {
            id: slot
            required property int index
            readonly property real level: (parent as VisualizerLevels) ? (parent as VisualizerLevels).levels[index] : 0.1
            x: (visualizerWidth / 20) * index + (visualizerWidth / 20 - 4) / 2
            readonly property real visualizerWidth: parent ? parent.width : 0
            width: 4
            height: parent ? parent.height : 0
            // Glow
            Rectangle {
                anchors.centerIn: bar
                width: 10
                height: bar.height + 6
                radius: 5
                color: Theme.tone(Theme.error, 0.3 * slot.level)
            }
            Rectangle {
                id: bar
                anchors.verticalCenter: parent.verticalCenter
                readonly property real visualizerWidth: parent ? parent.width : 0
            width: 4
                height: 20 + 80 * slot.level
                radius: 2
                color: Theme.tone(Theme.error, 0.5 + 0.5 * slot.level)
                Behavior on height { NumberAnimation { duration: 50 } }
            }
        }
    }
}
