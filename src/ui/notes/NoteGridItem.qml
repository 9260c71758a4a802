import QtQuick
import TavrixNotes

// One note as a grid tile: hover and press feedback, tap to open, long press for options.
HoverTile {
    id: tile

    property double noteId: 0
    property string title
    property string content
    property string relativeDate
    property list<string> tags
    property list<string> imagePaths
    property string aiSummary
    property bool voiceNote: false
    property bool hasReminder: false
    property string dueDateText
    property string query
    property bool isPinned: false
    property bool isPending: false
    property bool isFavorite: false
    property string colorKey
    property string categoryId

    readonly property categoryLook category: (S.languageCode, NoteStyle.builtInCategory(categoryId))
    readonly property bool hasCategory: category.id !== ""
    readonly property color accent: NoteStyle.accentColor(categoryId, Theme.primary)

    objectName: "note-tile-" + noteId
    Accessible.role: Accessible.ListItem
    Accessible.name: title.length > 0 ? title : S.untitled
    Accessible.description: content.length > 0 ? content : S.noContent
    Accessible.onPressAction: tapped()

    Rectangle {
        visible: Theme.dark
        anchors.fill: box
        anchors.margins: -3
        radius: 19
        color: Theme.tone(tile.accent, 0.05)
    }

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: 6 + tile.hoverInset
        radius: 16
        clip: true
        color: NoteStyle.background(tile.colorKey, Theme.dark, Theme.surfaceContainerHighest)
        border.width: 1
        border.color: Theme.tone(tile.accent, 0.22)

        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: 14

            Row {
                id: header
                width: parent.width
                height: 18
                MaterialIcon {
                    glyph: tile.hasCategory ? tile.category.icon : "sticky_note_2"
                    size: 18
                    color: tile.hasCategory ? tile.category.color : tile.accent
                }
                Item { width: header.width - 18 - badges.width; height: 1 }
                Row {
                    id: badges
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    MaterialIcon { visible: tile.voiceNote; glyph: "mic"; size: 15; color: Theme.secondary }
                    MaterialIcon { visible: tile.isPinned; glyph: "push_pin"; size: 15; color: tile.accent }
                    MaterialIcon { visible: tile.isFavorite; glyph: "star"; size: 15; color: "#FFC107" }
                    MaterialIcon { objectName: "pendingBadge"; visible: tile.isPending; glyph: "sync"; size: 15; color: "#448AFF" }
                }
            }

            Column {
                id: top
                anchors.top: header.bottom
                anchors.topMargin: 12
                width: parent.width

                HighlightText {
                    objectName: "title"
                    width: parent.width
                    text: tile.title.length > 0 ? tile.title : S.untitled
                    query: tile.query
                    maxLines: 2
                    lineHeight: 1.16
                    style: Theme.titleMedium
                }
                Item { width: 1; height: tile.aiSummary.length > 0 ? 6 : 0 }
                Row {
                    visible: tile.aiSummary.length > 0
                    width: parent.width
                    spacing: 4
                    MaterialIcon { glyph: "auto_awesome"; size: 10; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        width: parent.width - 14
                        horizontalAlignment: Text.AlignLeft
                        text: tile.aiSummary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 9
                        font.italic: true
                        font.bold: true
                    }
                }
                Item { width: 1; height: tile.imagePaths.length > 0 ? 8 : 0 }
                NoteImageStrip {
                    width: parent.width
                    visible: tile.imagePaths.length > 0
                    height: visible ? side : 0
                    paths: tile.imagePaths
                    side: 80
                    corner: 10
                }
                Item { width: 1; height: tile.imagePaths.length > 0 ? 4 : 0 }
                Item { width: 1; height: 8 }
            }

            FontMetrics { id: bodyMetrics; font: Theme.bodySmall }
            // The content fills what the other parts leave, seven lines at most.
            readonly property real lineStep: bodyMetrics.height * 1.42
            readonly property real room: footer.y - 12 - (top.y + top.height) - (tagRow.visible ? tagRow.height + 6 : 0)
            readonly property int contentLines: Math.max(0, Math.min(7, Math.floor(room / lineStep)))

            HighlightText {
                id: contentText
                objectName: "content"
                anchors.top: top.bottom
                width: parent.width
                visible: inner.contentLines > 0
                text: tile.content.length > 0 ? tile.content : S.noContent
                query: tile.query
                maxLines: Math.max(1, inner.contentLines)
                style: Theme.bodySmall
                lineHeight: 1.42
                color: Theme.textMuted
            }
            Row {
                id: tagRow
                anchors.top: contentText.visible ? contentText.bottom : top.bottom
                anchors.topMargin: 6
                anchors.left: parent.left
                spacing: 4
                visible: tile.tags.length > 0
                height: 14
                Repeater {
                    model: tile.tags.slice(0, 2)
                    Text {
                        required property string modelData
                        text: "#" + modelData
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }

            Flow {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 6
                MiniPill {
                    visible: tile.hasCategory
                    label: tile.hasCategory ? tile.category.name : ""
                    tint: tile.hasCategory ? tile.category.color : Theme.textMuted
                    maximumWidth: footer.width
                }
                MiniPill {
                    visible: tile.hasReminder
                    label: tile.dueDateText
                    tint: Theme.tertiary
                    maximumWidth: footer.width
                }
                MiniPill {
                    objectName: "dateChip"
                    label: tile.relativeDate
                    tint: Theme.textMuted
                    maximumWidth: footer.width
                }
            }
        }
    }
}
