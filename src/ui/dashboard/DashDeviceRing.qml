import QtQuick
import QtQuick.Shapes
import TavrixNotes

// A ring chart of up to four devices: sections 40 units thick around a hole of 30, 4 apart, the count in
// each section and the device name outside. Sections move to new sizes linearly over 150 ms.
Item {
    id: ring
    property RowsModel rows   // {name, count}
    property list<int> counts   // the rows' counts, in order
    readonly property list<color> tints: [Theme.primary, Theme.secondary, Theme.tertiary, Theme.outline]
    readonly property real total: {
        var t = 0
        for (var i = 0; i < counts.length; ++i) t += counts[i]
        return t
    }
    readonly property real hole: 30
    readonly property real thickness: 40
    readonly property real mid: hole + thickness / 2
    // The gap of 4 units as an angle at the ring's middle.
    readonly property real gapDegrees: counts.length > 1 ? 4 / mid * 180 / Math.PI : 0
    implicitHeight: 180

    function startOf(i: int): real {
        var before = 0
        for (var k = 0; k < i; ++k) before += counts[k]
        return -90 + 360 * before / Math.max(total, 1)
    }

    Repeater {
        model: ring.rows
        Item {
            id: section
            required property int index
            required property string name
            required property int count
            property real start: ring.startOf(index) + ring.gapDegrees / 2
            property real sweep: Math.max(0.5, 360 * count / Math.max(ring.total, 1) - ring.gapDegrees)
            Behavior on start { NumberAnimation { duration: 150 } }
            Behavior on sweep { NumberAnimation { duration: 150 } }
            readonly property real midAngle: (start + sweep / 2) * Math.PI / 180
            anchors.fill: parent

            Shape {
                anchors.fill: parent
                ShapePath {
                    fillColor: "transparent"
                    strokeColor: section.index >= 0 ? ring.tints[section.index] : "transparent"
                    strokeWidth: ring.thickness
                    capStyle: ShapePath.FlatCap
                    PathAngleArc {
                        centerX: ring.width / 2
                        centerY: ring.height / 2
                        radiusX: ring.mid
                        radiusY: ring.mid
                        startAngle: section.start
                        sweepAngle: section.sweep
                    }
                }
            }
            Text {
                x: ring.width / 2 + ring.mid * Math.cos(section.midAngle) - width / 2
                y: ring.height / 2 + ring.mid * Math.sin(section.midAngle) - height / 2
                text: section.count
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.bold: true
                color: Theme.text
            }
            Text {
                readonly property real r: ring.hole + ring.thickness * 1.4
                x: ring.width / 2 + r * Math.cos(section.midAngle) - width / 2
                y: ring.height / 2 + r * Math.sin(section.midAngle) - height / 2
                text: section.name
                font.family: Theme.fontFamily
                font.pixelSize: 8
                color: Theme.textMuted
            }
        }
    }
}
