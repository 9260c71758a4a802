import QtQuick
import TavrixNotes

// A picture cut to a rounded shape, a circle unless `radius` says otherwise, cropped to fill. Until the
// picture at `source` has loaded (or when there is none) the children are shown instead.
// The cut is painted (a clip only cuts to the bounding box, and shader masks are missing under the software
// renderer): the picture, then the corners outside the shape cleared with destination-out, which leaves
// smooth edges.
Item {
    id: avatar
    property url source
    property real radius: Math.min(width, height) / 2
    readonly property bool ready: source.toString() !== "" && picture.status === Image.Ready && canvas.loaded
    default property alias fallback: fallbackItem.data

    implicitWidth: 40
    implicitHeight: 40

    Item {
        id: fallbackItem
        anchors.fill: parent
        visible: !avatar.ready
    }
    // Gives the picture's own size for the crop; the canvas draws from the same cached image.
    Image {
        id: picture
        visible: false
        source: avatar.source
        asynchronous: true
    }
    Canvas {
        id: canvas
        objectName: "avatarPicture"
        property bool loaded: false
        property url loadedSource
        anchors.fill: parent
        visible: avatar.ready
        antialiasing: true

        function follow() {
            if (loadedSource.toString() !== "")
                unloadImage(loadedSource)
            loadedSource = avatar.source
            loaded = false
            if (loadedSource.toString() !== "") {
                loadImage(loadedSource)
                loaded = isImageLoaded(loadedSource)
            }
            requestPaint()
        }
        Component.onCompleted: follow()
        Connections {
            target: avatar
            function onSourceChanged() { canvas.follow() }
            function onRadiusChanged() { canvas.requestPaint() }
        }
        onImageLoaded: {
            loaded = isImageLoaded(loadedSource)
            requestPaint()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const iw = picture.implicitWidth
            const ih = picture.implicitHeight
            if (!loaded || iw <= 0 || ih <= 0 || width <= 0 || height <= 0)
                return
            // Crop to fill: the middle part of the picture with the shape's proportions.
            const scale = Math.max(width / iw, height / ih)
            const sw = width / scale
            const sh = height / scale
            ctx.drawImage(loadedSource, (iw - sw) / 2, (ih - sh) / 2, sw, sh, 0, 0, width, height)
            // Clear what lies outside the shape: the box and the shape, filled odd-even, are the corners.
            ctx.globalCompositeOperation = "destination-out"
            ctx.fillStyle = "black"
            ctx.fillRule = Qt.OddEvenFill
            ctx.beginPath()
            ctx.rect(0, 0, width, height)
            const r = Math.min(avatar.radius, width / 2, height / 2)
            ctx.roundedRect(0, 0, width, height, r, r)
            ctx.fill()
        }
    }
    // The image item's size arrives with its status; paint again then.
    Connections {
        target: picture
        function onStatusChanged() { canvas.requestPaint() }
    }
}
