import QtQuick
import QtTest
import TavrixNotes

TestCase {
    id: testCase
    name: "Logo"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component { id: logoComponent; TavrixLogo {} }

    property bool themeWasDark
    function initTestCase() { themeWasDark = Theme.dark }
    function cleanup() { Theme.dark = themeWasDark }

    function test_artworkForTheBackground_data() {
        return [
            { tag: "light theme", onDark: false, dark: false, file: "tavrix_notes_dark.png" },
            { tag: "light theme, dark backdrop", onDark: true, dark: false, file: "tavrix_notes_light.png" },
            { tag: "dark theme", onDark: false, dark: true, file: "tavrix_notes_light.png" },
        ]
    }
    function test_artworkForTheBackground(data) {
        Theme.dark = data.dark
        const logo = createTemporaryObject(logoComponent, testCase, { size: 80, onDark: data.onDark })
        verify(String(logo.source).endsWith("/assets/logos/" + data.file))
        tryVerify(function () { return logo.showsArtwork })
        verify(!findChild(logo, "fallbackGlyph").visible)
        compare(logo.height, 80)
        compare(logo.width, 80)  // square artwork, scaled to the height
    }

    function test_missingArtworkShowsGlyph_data() {
        return [
            { tag: "on dark", onDark: true, color: "#ffffff" },
            { tag: "on light", onDark: false, color: "" },
        ]
    }
    function test_missingArtworkShowsGlyph(data) {
        Theme.dark = false
        const logo = createTemporaryObject(logoComponent, testCase,
                                           { size: 100, onDark: data.onDark, source: "qrc:/assets/logos/missing.png" })
        tryVerify(function () { return findChild(logo, "fallbackGlyph").visible })
        verify(!logo.showsArtwork)
        const glyph = findChild(logo, "fallbackGlyph")
        compare(glyph.size, 72)
        compare(String(glyph.color), data.color !== "" ? data.color : String(Theme.primary))
    }
}
