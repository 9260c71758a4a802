import QtQuick
import TavrixNotes

// A row of square thumbnails of a note's pictures, loaded from their addresses.
ListView {
    id: strip
    property var paths: []
    property int side: 120
    property int corner: 12

    orientation: ListView.Horizontal
    spacing: side > 100 ? 10 : 8
    height: side
    clip: true
    interactive: contentWidth > width
    model: paths
    boundsBehavior: Flickable.StopAtBounds
    delegate: Item {
        required property string modelData
        width: strip.side
        height: strip.side
        Image {
            anchors.fill: parent
            source: modelData
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            sourceSize.width: strip.side * 2
            sourceSize.height: strip.side * 2
        }
        Rectangle {
            anchors.fill: parent
            radius: strip.corner
            color: "transparent"
            border.width: 1
            border.color: Theme.tone(Theme.outline, 0.20)
        }
    }
}
