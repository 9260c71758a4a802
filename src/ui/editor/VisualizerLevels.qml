import QtQuick

// The item of the visualizer: its bars read the levels through their parent, as
// `(parent as VisualizerLevels)` (Qt 6.4's QML compiler compiles no read of an id outside a delegate).
Item {
    property var levels: Array(20).fill(0.1)
}
