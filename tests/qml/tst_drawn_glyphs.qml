import QtQuick
import QtTest
import TavrixNotes

// The spinner and the line icons as drawn by the software renderer: where their strokes fall, and that
// neither is a Qt Quick Shape (whose paint node the software renderer can update after freeing it).
TestCase {
    id: testCase
    name: "DrawnGlyphs"
    when: windowShown
    visible: true
    width: 200
    height: 200

    Component { id: spinnerComponent; AppSpinner { size: 40; strokeWidth: 4; color: "#ff0000"; running: false } }
    Component { id: iconComponent; AppIcon { size: 48; color: "#0000ff" } }
    Component {
        id: mirroredComponent
        Item {
            property alias icon: glyph
            width: 48; height: 48
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            AppIcon { id: glyph; name: "arrowBack"; size: 48; color: "#0000ff"; mirrorInRtl: true }
        }
    }

    function shapesIn(item) {
        let found = String(item).startsWith("QQuickShape") ? 1 : 0
        for (let i = 0; i < item.children.length; ++i)
            found += shapesIn(item.children[i])
        return found
    }
    // Mostly the stroke's pure colour ("r" or "b"), not the window's white.
    function painted(image, x, y, channel) {
        const p = image.pixel(x, y)
        const other = channel === "r" ? Math.max(p.g, p.b) : Math.max(p.r, p.g)
        return p[channel] > 0.5 && other < 0.4
    }
    function countPainted(image, size, channel) {
        let n = 0
        for (let y = 0; y < size; ++y)
            for (let x = 0; x < size; ++x)
                if (painted(image, x, y, channel))
                    ++n
        return n
    }

    // Three quarters of a ring from three o'clock clockwise: the quarter up to three o'clock stays empty.
    function test_spinnerArc() {
        const spinner = createTemporaryObject(spinnerComponent, testCase)
        verify(spinner)
        compare(shapesIn(spinner), 0)
        let image
        tryVerify(() => { image = grabImage(spinner); return countPainted(image, 40, "r") > 100 })
        verify(painted(image, 37, 20, "r"))   // three o'clock
        verify(painted(image, 20, 37, "r"))   // six
        verify(painted(image, 3, 20, "r"))    // nine
        verify(painted(image, 20, 3, "r"))    // twelve, the round end
        verify(!painted(image, 32, 8, "r"))   // half past one: the gap
        verify(!painted(image, 20, 20, "r"))  // the middle
    }

    function test_iconStrokes_data() {
        return [
            { tag: "check", name: "check", on: [[24, 6], [24, 42], [6, 24]], off: [[24, 14], [2, 2]] },
            { tag: "unknown name", name: "nothing", on: [], off: [[24, 6], [24, 24]] },
        ]
    }
    function test_iconStrokes(data) {
        const icon = createTemporaryObject(iconComponent, testCase, { name: data.name })
        verify(icon)
        compare(shapesIn(icon), 0)
        let image
        tryVerify(() => { image = grabImage(icon); return data.on.length === 0 || countPainted(image, 48, "b") > 50 })
        for (const [x, y] of data.on)
            verify(painted(image, x, y, "b"), "stroke at " + x + "," + y)
        for (const [x, y] of data.off)
            verify(!painted(image, x, y, "b"), "nothing at " + x + "," + y)
    }

    // A layout that stretches an icon leaves the glyph at its size, in the middle.
    function test_iconKeepsItsSizeWhenStretched() {
        const icon = createTemporaryObject(iconComponent, testCase, { name: "check", width: 96, height: 96 })
        verify(icon)
        let image
        tryVerify(() => { image = grabImage(icon); return countPainted(image, 96, "b") > 50 })
        verify(painted(image, 48, 30, "b"))   // the circle's top, 24 + 6
        verify(!painted(image, 48, 12, "b"))  // where a glyph filling the item would have it
    }

    // An arrow that points back points right in a right-to-left layout.
    function test_iconMirrorsInRightToLeft() {
        const holder = createTemporaryObject(mirroredComponent, testCase)
        verify(holder)
        let image
        tryVerify(() => { image = grabImage(holder.icon); return countPainted(image, 48, "b") > 50 })
        // The arrow's head (grid 4.5,12 to 10.5,6) on the right: its upper end at 13.5,6 instead of 10.5,6.
        verify(painted(image, 27, 12, "b"))
        verify(!painted(image, 21, 12, "b"))
    }
}
