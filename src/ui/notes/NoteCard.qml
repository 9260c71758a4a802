import QtQuick
import TavrixNotes

// One note in a list: swipe right to pin, swipe left to delete, tap to open, long press for options.
// Shows what it is given; the screen decides what the signals do.
Item {
    id: card

    property double noteId: 0
    property string title
    property string content
    property string relativeDate
    property int readingMinutes: 1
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
    // What the swipes show; the pin and move-to-trash unless a screen gives its own.
    property string startSwipeGlyph: "push_pin"
    property string startSwipeLabel: isPinned ? S.removePin : S.addPin
    property color startSwipeTint: Theme.primary
    property string endSwipeGlyph: "delete"
    property string endSwipeLabel: S.moveToTrash

    signal tapped()
    signal pinRequested()
    signal deleteRequested()
    signal longPressed()

    readonly property categoryLook category: (S.languageCode, NoteStyle.builtInCategory(categoryId))
    readonly property bool hasCategory: category.id !== ""
    readonly property color accent: NoteStyle.accentColor(categoryId, Theme.primary)
    readonly property color fill: NoteStyle.background(colorKey, Theme.dark, Theme.surfaceContainerHighest)
    // Share of the width a swipe must pass to count.
    readonly property real swipeThreshold: 0.4

    objectName: "note-card-" + noteId
    Accessible.role: Accessible.ListItem
    Accessible.name: title.length > 0 ? title : S.untitled
    Accessible.description: content.length > 0 ? content : S.noContent
    Accessible.onPressAction: tapped()
    implicitHeight: surface.height + 12

    SwipeAction {
        anchors.fill: frame
        visible: surface.x > 0
        alignment: Qt.AlignLeft
        tint: card.startSwipeTint
        glyph: card.startSwipeGlyph
        label: card.startSwipeLabel
    }
    SwipeAction {
        anchors.fill: frame
        visible: surface.x < 0
        alignment: Qt.AlignRight
        tint: Theme.error
        glyph: card.endSwipeGlyph
        label: card.endSwipeLabel
    }

    Item {
        id: frame
        x: 12
        y: 6
        width: card.width - 24
        height: surface.height

        Rectangle {
            // Soft accent glow in a dark theme.
            visible: Theme.dark
            x: surface.x - 3
            y: -2
            width: surface.width + 6
            height: surface.height + 6
            radius: 19
            color: Theme.tone(card.accent, 0.08)
        }

        Rectangle {
            id: surface
            objectName: "surface"
            width: frame.width
            height: Math.max(accentBar.height, column.implicitHeight) + 28
            radius: 16
            color: card.fill
            border.width: 1
            border.color: Theme.tone(card.accent, 0.20)
            Behavior on color { ColorAnimation { duration: 200 } }

            NumberAnimation on x {
                id: springBack
                running: false
                to: 0
                duration: 220
                easing.type: Easing.OutBack
            }

            DragHandler {
                id: swipe
                target: null
                xAxis.enabled: true
                yAxis.enabled: false
                onTranslationChanged: if (active) surface.x = translation.x
                onActiveChanged: {
                    if (active)
                        return
                    const limit = surface.width * card.swipeThreshold
                    if (surface.x > limit)
                        card.pinRequested()
                    else if (surface.x < -limit)
                        card.deleteRequested()
                    springBack.start()
                }
            }
            TapHandler {
                onTapped: card.tapped()
                onLongPressed: card.longPressed()
            }

            Row {
                id: body
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12

                Rectangle {
                    id: accentBar
                    width: 4
                    height: 84
                    radius: 2
                    color: card.accent
                    Rectangle {
                        anchors.centerIn: parent
                        width: 10
                        height: parent.height + 6
                        radius: 5
                        color: Theme.tone(card.accent, 0.16)
                        z: -1
                    }
                }

                Column {
                    id: column
                    width: body.width - accentBar.width - body.spacing
                    spacing: 0

                    Row {
                        width: parent.width
                        HighlightText {
                            objectName: "title"
                            width: parent.width - badges.width
                            text: card.title.length > 0 ? card.title : S.untitled
                            query: card.query
                            maxLines: 1
                            style: Theme.titleMedium
                            color: Theme.text
                        }
                        Row {
                            id: badges
                            anchors.verticalCenter: parent.verticalCenter
                            MaterialIcon {
                                visible: card.voiceNote
                                glyph: "mic"
                                size: 16
                                color: Theme.secondary
                            }
                            TinyIcon { visible: card.isPinned; glyph: "push_pin"; color: card.accent }
                            TinyIcon { visible: card.isFavorite; glyph: "star"; color: "#FFC107" }
                            TinyIcon { objectName: "pendingBadge"; visible: card.isPending; glyph: "sync"; color: "#448AFF" }
                        }
                    }

                    Item { width: 1; height: card.imagePaths.length > 0 ? 10 : 0 }
                    NoteImageStrip {
                        width: parent.width
                        visible: card.imagePaths.length > 0
                        height: visible ? side : 0
                        paths: card.imagePaths
                        side: 120
                        corner: 12
                    }
                    Item { width: 1; height: card.imagePaths.length > 0 ? 4 : 0 }

                    Item { width: 1; height: 6 }
                    Rectangle {
                        objectName: "summary"
                        visible: card.aiSummary.length > 0
                        anchors.left: parent.left
                        width: summaryRow.implicitWidth + 16
                        height: visible ? summaryRow.implicitHeight + 8 : 0
                        radius: 6
                        color: Theme.tone(Theme.secondary, 0.10)
                        border.color: Theme.tone(Theme.secondary, 0.20)
                        Row {
                            id: summaryRow
                            anchors.left: parent.left
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            MaterialIcon { glyph: "auto_awesome"; size: 10; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                width: Math.min(implicitWidth, column.width - 16 - 14)
                                text: card.aiSummary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.secondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 10
                                font.italic: true
                                font.bold: true
                            }
                        }
                    }
                    Item { width: 1; height: card.aiSummary.length > 0 ? 8 : 0 }

                    HighlightText {
                        objectName: "content"
                        width: parent.width
                        text: card.content.length > 0 ? card.content : S.noContent
                        query: card.query
                        maxLines: 2
                        style: Theme.bodyMedium
                        lineHeight: 1.38
                        color: Theme.textMuted
                    }

                    Item { width: 1; height: card.tags.length > 0 ? 8 : 0 }
                    Row {
                        anchors.left: parent.left
                        spacing: 4
                        visible: card.tags.length > 0
                        Repeater {
                            model: card.tags.slice(0, 3)
                            Text {
                                required property string modelData
                                text: "#" + modelData
                                color: Theme.primary
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                    }

                    Item { width: 1; height: 12 }
                    Flow {
                        width: parent.width
                        spacing: 8
                        MetaChip {
                            visible: card.hasCategory
                            glyph: card.hasCategory ? card.category.icon : ""
                            label: card.hasCategory ? card.category.localizedName : ""
                            tint: card.hasCategory ? card.category.color : Theme.textMuted
                        }
                        MetaChip {
                            objectName: "dateChip"
                            glyph: "schedule"
                            label: card.relativeDate
                            tint: Theme.textMuted
                        }
                        MetaChip {
                            objectName: "readingChip"
                            glyph: "menu_book"
                            label: card.readingMinutes + " " + S.readingTimeLabel
                            tint: Theme.textMuted
                        }
                        MetaChip {
                            visible: card.hasReminder
                            glyph: "notifications_active"
                            label: card.dueDateText
                            tint: Theme.tertiary
                        }
                    }
                }
            }
        }
    }
}
