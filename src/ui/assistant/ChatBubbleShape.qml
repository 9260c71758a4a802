import QtQuick
import QtQuick.Shapes
import TavrixNotes

// A rounded rectangle with one square bottom corner (the speaker's side): squareRight picks which.
Shape {
    id: shape
    property color fillColor
    property color strokeColor: "transparent"
    property real strokeWidth: 0
    property real radius: 18
    property bool squareRight: true

    readonly property real rBR: squareRight ? 0 : radius
    readonly property real rBL: squareRight ? radius : 0
    readonly property real inset: strokeWidth / 2

    antialiasing: true

    ShapePath {
        fillColor: shape.fillColor
        strokeColor: shape.strokeWidth > 0 ? shape.strokeColor : "transparent"
        strokeWidth: shape.strokeWidth
        joinStyle: ShapePath.RoundJoin
        readonly property real l: shape.inset
        readonly property real t: shape.inset
        readonly property real r: shape.width - shape.inset
        readonly property real b: shape.height - shape.inset

        startX: l + shape.radius; startY: t
        PathLine { x: r - shape.radius; y: t }
        PathArc { x: r; y: t + shape.radius; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: r; y: b - shape.rBR }
        PathArc { x: r - shape.rBR; y: b; radiusX: shape.rBR; radiusY: shape.rBR }
        PathLine { x: l + shape.rBL; y: b }
        PathArc { x: l; y: b - shape.rBL; radiusX: shape.rBL; radiusY: shape.rBL }
        PathLine { x: l; y: t + shape.radius }
        PathArc { x: l + shape.radius; y: t; radiusX: shape.radius; radiusY: shape.radius }
    }
}
