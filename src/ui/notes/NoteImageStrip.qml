import QtQuick
import TavrixNotes

// A row of square thumbnails of a note's pictures, loaded from their addresses.
ListView {
    id: strip
    property list<string> paths
    property int side: 120
    property int corner: 12

    orientation: ListView.Horizontal
    spacing: side > 100 ? 10 : 8
    height: side
    clip: true
    interactive: contentWidth > width
    model: paths
    boundsBehavior: Flickable.StopAtBounds
    // The strip's sizes through the attached view (a delegate cannot be compiled reading the outer id).
    delegate: Item {
        id: thumb
        required property string modelData
        width: (ListView.view as NoteImageStrip).side
        height: (ListView.view as NoteImageStrip).side
        Image {
            anchors.fill: parent
            source: thumb.modelData
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
            sourceSize.width: (thumb.ListView.view as NoteImageStrip).side * 2
            sourceSize.height: (thumb.ListView.view as NoteImageStrip).side * 2
        }
        Rectangle {
            anchors.fill: parent
            radius: (thumb.ListView.view as NoteImageStrip).corner
            color: "transparent"
            border.width: 1
            border.color: Theme.tone(Theme.outline, 0.20)
        }
    }
}
