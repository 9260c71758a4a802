import QtQuick
import TavrixNotes

// A line glyph drawn on a 24 x 24 grid. name: one of the keys of `paths`; unknown names draw nothing.
Item {
    id: icon
    property string name
    property real size: Theme.iconSize
    property color color: Theme.textMuted
    property real strokeWidth: 2
    // Mirrors the glyph in right-to-left layouts (arrows).
    property bool mirrorInRtl: false

    readonly property var paths: ({
        "person": "M12 12a4 4 0 1 0 0-8a4 4 0 1 0 0 8z M4 20.5c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5",
        "lock": "M6.5 11h11a1.5 1.5 0 0 1 1.5 1.5v7a1.5 1.5 0 0 1-1.5 1.5h-11a1.5 1.5 0 0 1-1.5-1.5v-7a1.5 1.5 0 0 1 1.5-1.5z M8 11V8a4 4 0 0 1 8 0v3 M12 15v2.5",
        "eye": "M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z M12 15a3 3 0 1 0 0-6a3 3 0 1 0 0 6z",
        "eyeOff": "M2 12c2.5-4.5 6-7 10-7s7.5 2.5 10 7c-2.5 4.5-6 7-10 7s-7.5-2.5-10-7z M12 15a3 3 0 1 0 0-6a3 3 0 1 0 0 6z M3.5 3.5l17 17",
        "error": "M12 21a9 9 0 1 0 0-18a9 9 0 1 0 0 18z M12 7.5v5.5 M12 16.3v0.4",
        "check": "M12 21a9 9 0 1 0 0-18a9 9 0 1 0 0 18z M8 12.3l2.8 2.8 5.4-6",
        "lightMode": "M12 16.5a4.5 4.5 0 1 0 0-9a4.5 4.5 0 1 0 0 9z M12 1.8v2.2 M12 20v2.2 M1.8 12h2.2 M20 12h2.2 M4.8 4.8l1.5 1.5 M17.7 17.7l1.5 1.5 M4.8 19.2l1.5-1.5 M17.7 6.3l1.5-1.5",
        "darkMode": "M20.5 14.5A8.5 8.5 0 0 1 9.5 3.5a8.5 8.5 0 1 0 11 11z",
        "arrowBack": "M20 12H4.5 M10.5 6l-6 6 6 6",
        "admin": "M12 2.8l7.5 3v5.7c0 4.8-3.2 8.3-7.5 9.7-4.3-1.4-7.5-4.9-7.5-9.7V5.8z M12 11.5a2.3 2.3 0 1 0 0-4.6a2.3 2.3 0 1 0 0 4.6z M8.3 16.3c0.7-1.9 2-2.8 3.7-2.8s3 0.9 3.7 2.8",
        "shield": "M12 2.8l7.5 3v5.7c0 4.8-3.2 8.3-7.5 9.7-4.3-1.4-7.5-4.9-7.5-9.7V5.8z M8.8 12l2.2 2.2 4.2-4.4",
        "fingerprint": "M5.2 9.5a7.2 7.2 0 0 1 13.6 0 M7.5 19.5c-0.8-1.6-1.3-3.6-1.3-5.7a5.8 5.8 0 0 1 11.6 0v1 M10.2 20.8c-0.8-1.8-1.2-4-1.2-6.3a3 3 0 0 1 6 0c0 2.6 0.4 4.6 1.3 6.3 M12 14.2c0 2.8 0.6 5 1.8 6.8 M17.8 17.8c0.1 0.9 0.3 1.7 0.6 2.4",
        "lockPerson": "M6 11h9 M6.5 11a1.5 1.5 0 0 0-1.5 1.5v7a1.5 1.5 0 0 0 1.5 1.5h6 M8 11V8a4 4 0 0 1 8 0v1.5 M18 16.5a2 2 0 1 0 0-4a2 2 0 1 0 0 4z M14.3 21.5c0.4-2 1.8-3 3.7-3s3.3 1 3.7 3",
        "tick": "M5.5 12.5l4 4 9-9.5",
        "noteEdit": "M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h5 M14 3l5 5v3 M14 3v5h5 M8 12h6 M8 15.5h3.5 M13.5 21l0.6-2.6 5.6-5.6a1.4 1.4 0 0 1 2 2l-5.6 5.6z"
    })

    implicitWidth: size
    implicitHeight: size

    // The glyph as an SVG picture, drawn at the icon's size. No Shape: the software renderer can update a
    // Shape's paint node after it was freed.
    readonly property string svg: {
        const rgb = Math.round(color.r * 255) + "," + Math.round(color.g * 255) + "," + Math.round(color.b * 255)
        return "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
            + "<path d='" + (paths[name] || "") + "' fill='none' stroke='rgb(" + rgb + ")' stroke-opacity='" + color.a
            + "' stroke-width='" + strokeWidth + "' stroke-linecap='round' stroke-linejoin='round'/></svg>"
    }

    Image {
        objectName: "iconGlyph"
        // Its own size wherever a layout stretches the item.
        width: icon.size
        height: icon.size
        anchors.centerIn: parent
        visible: icon.paths[icon.name] !== undefined
        sourceSize.width: Math.ceil(icon.size)
        sourceSize.height: Math.ceil(icon.size)
        smooth: true
        mirror: icon.mirrorInRtl && icon.LayoutMirroring.enabled
        source: visible && icon.size > 0 ? "data:image/svg+xml;utf8," + encodeURIComponent(icon.svg) : ""
    }
}
