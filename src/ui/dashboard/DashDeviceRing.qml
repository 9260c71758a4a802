import QtQuick
import QtQuick.Shapes
import TavrixNotes

// A ring chart of up to four devices: sections 40 units thick around a hole of 30, 4 apart, the count in
// each section and the device name outside. Sections move to new sizes linearly over 150 ms.
Item {
    id: ring
    property RowsModel rows   // {name, count, before (the counts of the rows before), total}
    implicitHeight: 180

    Repeater {
        model: ring.rows
        Item {
            id: section
            required property int index
            required property string name
            required property int count
            required property int before
            required property int total
            readonly property real hole: 30
            readonly property real thickness: 40
            readonly property real mid: hole + thickness / 2
            // The gap of 4 units as an angle at the ring's middle, when there are several sections (every
            // count is at least 1).
            readonly property real gapDegrees: count < total ? 4 / mid * 180 / Math.PI : 0
            readonly property real centerX: width / 2
            readonly property real centerY: height / 2
            property real start: -90 + 360 * before / Math.max(total, 1) + gapDegrees / 2
            property real sweep: Math.max(0.5, 360 * count / Math.max(total, 1) - gapDegrees)
            Behavior on start { NumberAnimation { duration: 150 } }
            Behavior on sweep { NumberAnimation { duration: 150 } }
            readonly property real midAngle: (start + sweep / 2) * Math.PI / 180
            anchors.fill: parent

            Shape {
                anchors.fill: parent
                ShapePath {
                    fillColor: "transparent"
                    strokeColor: [Theme.primary, Theme.secondary, Theme.tertiary, Theme.outline][section.index] ?? "transparent"
                    strokeWidth: section.thickness
                    capStyle: ShapePath.FlatCap
                    PathAngleArc {
                        centerX: section.centerX
                        centerY: section.centerY
                        radiusX: section.mid
                        radiusY: section.mid
                        startAngle: section.start
                        sweepAngle: section.sweep
                    }
                }
            }
            Text {
                x: section.centerX + section.mid * Math.cos(section.midAngle) - width / 2
                y: section.centerY + section.mid * Math.sin(section.midAngle) - height / 2
                text: section.count
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.bold: true
                color: Theme.text
            }
            Text {
                readonly property real r: section.hole + section.thickness * 1.4
                x: section.centerX + r * Math.cos(section.midAngle) - width / 2
                y: section.centerY + r * Math.sin(section.midAngle) - height / 2
                text: section.name
                font.family: Theme.fontFamily
                font.pixelSize: 8
                color: Theme.textMuted
            }
        }
    }
}
