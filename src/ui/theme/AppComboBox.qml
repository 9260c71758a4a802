import QtQuick
import QtQuick.Controls
import TavrixNotes

// The themed drop-down list: a rounded field with the chosen entry and an arrow; the list opens under it
// on an opaque panel with a border, under every renderer. `entryText(value)` gives an entry's text (by
// default the model's own text).
ComboBox {
    id: box
    property var entryText: null

    function textOf(index: int): string {
        return entryText ? entryText(valueAt(index)) : textAt(index)
    }

    font.family: Theme.fontFamily
    font.pixelSize: 13
    hoverEnabled: true

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 38
        radius: 12
        color: Theme.tone(Theme.text, box.hovered ? 0.08 : 0.05)
        border.width: box.visualFocus ? 2 : 1
        border.color: box.visualFocus ? Theme.secondary : Theme.tone(Theme.outline, 0.6)
    }
    contentItem: Label {
        leftPadding: 12
        rightPadding: 32
        text: box.displayText
        color: Theme.text
        font: box.font
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }
    indicator: MaterialIcon {
        x: box.mirrored ? 8 : box.width - width - 8
        y: (box.height - height) / 2
        glyph: "arrow_drop_down"
        size: 22
        color: Theme.textMuted
    }
    delegate: ItemDelegate {
        id: entry
        required property int index
        objectName: "comboEntry" + index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 44
        leftInset: 1
        rightInset: 1
        text: (ListView.view as ComboEntryList).textOf(index)
        font: (ListView.view as ComboEntryList).box.font
        highlighted: (ListView.view as ComboEntryList).box.highlightedIndex === index
        contentItem: Text {
            leftPadding: 4
            text: entry.text
            font: entry.font
            color: (entry.ListView.view as ComboEntryList).box.currentIndex === entry.index ? Theme.primary : Theme.text
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: entry.down ? Theme.tone(Theme.text, 0.12)
                              : entry.highlighted || entry.hovered ? Theme.tone(Theme.text, 0.06) : "transparent"
        }
    }
    popup: Popup {
        objectName: "comboPopup"
        y: box.height + 4
        width: box.width
        margins: 8
        topPadding: 6
        bottomPadding: 6
        leftPadding: 0
        rightPadding: 0
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        contentItem: ComboEntryList {
            box: box
            entryText: box.entryText
            clip: true
            implicitHeight: contentHeight
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator { }
        }
        background: AppPopupBackground { }
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
    }
}
