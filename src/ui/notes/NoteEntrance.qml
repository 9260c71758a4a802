import QtQuick

// Fades a freshly built delegate in and slides it up 20 px, later for later rows. Rows that a view reuses
// do not run it again.
ParallelAnimation {
    id: entrance
    property Item target
    property int index: 0
    // The delay grows with the row up to this many rows, so rows far down a long list do not crawl in.
    readonly property int maxStagger: 10
    readonly property int duration: 300 + 50 * Math.min(index, maxStagger)

    property Translate shift: Translate { y: 20 }

    Component.onCompleted: {
        target.transform = [shift]
        target.opacity = 0
        start()
    }
    NumberAnimation { target: entrance.target; property: "opacity"; from: 0; to: 1; duration: entrance.duration; easing.type: Easing.OutCubic }
    NumberAnimation { target: entrance.shift; property: "y"; from: 20; to: 0; duration: entrance.duration; easing.type: Easing.OutCubic }
}
