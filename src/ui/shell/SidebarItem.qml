import QtQuick
import QtQuick.Layouts
import TavrixNotes

// One entry of the sidebar: outlined glyph and muted label, or when selected the filled glyph, a
// primary-to-secondary tint, a border, a glow and a dot at the end.
Item {
    id: item
    property string icon
    property string activeIcon: icon
    property string label
    property bool selected: false
    property bool hovered: hover.hovered
    signal tapped()

    implicitHeight: 46
    Layout.fillWidth: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Keys.onSpacePressed: tapped()
    // An entry reached with the keyboard is scrolled into view in the sidebar's list.
    onActiveFocusChanged: if (activeFocus) scrollIntoView()
    function scrollIntoView() {
        let flick = parent
        while (flick && !(flick.contentY !== undefined && flick.contentItem !== undefined))
            flick = flick.parent
        if (!flick)
            return
        const top = item.mapToItem(flick.contentItem, 0, 0).y - 6
        const bottom = top + item.height + 12
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top)
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(maxY, bottom - flick.height)
    }

    Rectangle {   // glow
        anchors.fill: parent
        anchors.margins: -3
        radius: 17
        color: "transparent"
        border.width: 3
        border.color: Theme.tone(Theme.primary, 0.12)
        opacity: item.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    Rectangle {
        id: box
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: item.selected ? Theme.tone(Theme.primary, 0.3)
                                                 : item.hovered ? Theme.tone(Theme.text, 0.06) : "transparent" }
            GradientStop { position: 1; color: item.selected ? Theme.tone(Theme.secondary, 0.2)
                                                 : item.hovered ? Theme.tone(Theme.text, 0.06) : "transparent" }
        }
        border.width: item.selected || item.activeFocus ? 1 : 0
        border.color: item.activeFocus && !item.selected ? Theme.primary : Theme.tone(Theme.primary, 0.5)
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 14
        MaterialIcon {
            glyph: item.selected ? item.activeIcon : item.icon
            size: 21
            color: item.selected ? Theme.secondary : Theme.textMuted
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        Text {
            Layout.fillWidth: true
            text: item.label
            elide: Text.ElideRight
            color: item.selected ? Theme.text : Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 14
            // A long name shrinks a little to stay whole before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            font.weight: item.selected ? 800 : 500
            horizontalAlignment: Text.AlignLeft
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        Rectangle {
            visible: item.selected
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: Theme.secondary
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: { item.forceActiveFocus(); item.tapped() } }
}
