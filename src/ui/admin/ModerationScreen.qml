import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The notes offered for moderation: read a preview, delete a note; pull down or F5 to reload.
Item {
    id: screen
    objectName: "moderationScreen"
    property AdminSession session
    // F5 reloads only while the tab is in front.
    property bool shown: true
    signal notice(string text, string kind)

    AdminModerationModel {
        id: moderation
        objectName: "adminModerationModel"
        session: screen.session
        onNotice: (text, kind) => screen.notice(text, kind)
    }
    Component.onCompleted: moderation.load()

    Shortcut {
        sequence: "F5"
        enabled: screen.shown && !moderation.isLoading
        onActivated: moderation.load()
    }

    AppSpinner {
        objectName: "moderationSpinner"
        anchors.centerIn: parent
        visible: moderation.isLoading
        size: 36
        strokeWidth: 3
        color: AdminColors.cyan
    }

    // Pulled down past the top: load again (the empty text pulls too).
    Flickable {
        id: emptyFlick
        objectName: "moderationEmpty"
        anchors.fill: parent
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -70 && !moderation.isLoading) moderation.load()
        visible: !moderation.isLoading && moderation.count === 0
        contentWidth: width
        contentHeight: Math.max(height + 1, (screen.Window.window ? screen.Window.window.height : height) * 0.7)
        Label {
            objectName: "moderationEmptyText"
            width: emptyFlick.width
            height: emptyFlick.contentHeight
            text: "Şüpheli içerik bulunamadı"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: AdminColors.inkFaint
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
    }

    MaterialIcon {
        readonly property real pull: Math.max(-emptyFlick.contentY, -list.contentY - list.originY, 0)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        z: 5
        visible: pull > 8
        glyph: "refresh"
        size: 26
        color: AdminColors.cyan
        rotation: Math.min(360, pull * 3)
    }

    ListView {
        id: list
        objectName: "moderationList"
        anchors.fill: parent
        anchors.margins: 16
        visible: !moderation.isLoading && moderation.count > 0
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -70 && !moderation.isLoading) moderation.load()
        clip: true
        spacing: 10
        model: moderation.items
        ScrollBar.vertical: ScrollBar { }
        delegate: Rectangle {
            id: card
            required property string noteId
            required property string title
            required property string contentPreview
            required property string userNumber
            required property string username
            required property string label
            required property string labelColor
            required property string accent
            objectName: "moderationCard_" + noteId
            width: ListView.view.width
            implicitHeight: cardRow.implicitHeight + 28
            radius: 16
            color: AdminColors.panel
            border.width: 1
            border.color: AdminColors.faded(AdminColors.tint(accent), 0.3)

            RowLayout {
                id: cardRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 16
                anchors.rightMargin: 6
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "moderationTitle"
                        Layout.fillWidth: true
                        text: card.title
                        color: AdminColors.ink
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        Layout.fillWidth: true
                        text: card.contentPreview
                        color: AdminColors.inkFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Kullanıcı No: " + card.userNumber
                        color: AdminColors.inkFainter
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                AbstractButton {
                    id: viewNoteButton
                    objectName: "viewNoteButton"
                    implicitWidth: 40
                    implicitHeight: 40
                    Accessible.name: "Görüntüle"
                    onClicked: detail.show(card.title, card.username, card.contentPreview, card.label, card.labelColor)
                    contentItem: MaterialIcon { glyph: "visibility"; size: 22; color: AdminColors.cyan }
                    background: Rectangle { radius: 20; color: viewNoteButton.down ? Qt.rgba(1, 1, 1, 0.12) : "transparent" }
                }
                AbstractButton {
                    id: deleteNoteButton
                    objectName: "deleteNoteButton"
                    implicitWidth: 40
                    implicitHeight: 40
                    Accessible.name: "Sil"
                    onClicked: moderation.remove(card.noteId)
                    contentItem: MaterialIcon { glyph: "delete"; size: 22; color: AdminColors.red }
                    background: Rectangle { radius: 20; color: deleteNoteButton.down ? Qt.rgba(1, 1, 1, 0.12) : "transparent" }
                }
            }
        }
    }

    Dialog {
        id: detail
        objectName: "moderationDetailDialog"
        property string noteTitle
        property string username
        property string contentPreview
        property string label
        property string labelColor
        function show(noteTitle: string, username: string, contentPreview: string, label: string, labelColor: string) {
            detail.noteTitle = noteTitle
            detail.username = username
            detail.contentPreview = contentPreview
            detail.label = label
            detail.labelColor = labelColor
            open()
        }
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: parent
        width: Math.min(460, (parent ? parent.width : 460) - 32)
        padding: 20
        topPadding: 8
        title: noteTitle
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
        background: Rectangle {
            radius: 20
            color: "#0B0B11"
            border.width: 1
            border.color: "#232329"  // white at 10 % over the panel, opaque
        }
        header: Label {
            text: detail.title
            color: AdminColors.ink
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.weight: 900
            padding: 20
            bottomPadding: 4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        contentItem: ColumnLayout {
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: "Kullanıcı: " + detail.username
                color: AdminColors.cyan
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: 700
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                Layout.fillWidth: true
                text: detail.contentPreview
                color: AdminColors.ink
                font.family: Theme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                objectName: "moderationStatusLabel"
                Layout.fillWidth: true
                text: "Denetim durumu: " + detail.label
                color: AdminColors.tint(detail.labelColor || "orange")
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 1
                horizontalAlignment: Text.AlignLeft
            }
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "moderationCloseButton"
                flat: true
                Layout.bottomMargin: 12
                onClicked: detail.close()
                contentItem: Label {
                    text: "KAPAT"
                    color: AdminColors.inkFaint
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: 800
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Button {
                objectName: "moderationApproveButton"
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                // Nothing to tell the server: the list is simply loaded again.
                onClicked: {
                    detail.close()
                    moderation.load()
                }
                contentItem: Label {
                    text: "ONAYLA"
                    color: "black"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: 900
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { radius: 12; color: AdminColors.green; implicitHeight: 40; implicitWidth: 100 }
            }
        }
    }
}
