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
    readonly property real l: inset
    readonly property real t: inset
    readonly property real r: width - inset
    readonly property real b: height - inset

    antialiasing: true

    ShapePath {
        fillColor: shape.fillColor
        strokeColor: shape.strokeWidth > 0 ? shape.strokeColor : "transparent"
        strokeWidth: shape.strokeWidth
        joinStyle: ShapePath.RoundJoin
        startX: shape.l + shape.radius; startY: shape.t
        PathLine { x: shape.r - shape.radius; y: shape.t }
        PathArc { x: shape.r; y: shape.t + shape.radius; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: shape.r; y: shape.b - shape.rBR }
        PathArc { x: shape.r - shape.rBR; y: shape.b; radiusX: shape.rBR; radiusY: shape.rBR }
        PathLine { x: shape.l + shape.rBL; y: shape.b }
        PathArc { x: shape.l; y: shape.b - shape.rBL; radiusX: shape.rBL; radiusY: shape.rBL }
        PathLine { x: shape.l; y: shape.t + shape.radius }
        PathArc { x: shape.l + shape.radius; y: shape.t; radiusX: shape.radius; radiusY: shape.radius }
    }
}
