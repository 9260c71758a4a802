import QtQuick
import QtQuick.Controls
import TavrixNotes

// Categories with their note counts, the assistant's offer to sort uncategorised notes, and the dialogs to
// add and delete categories. Choosing a category filters the notes and emits categorySelected.
Page {
    id: page
    property NotesController notesController
    signal categorySelected()

    readonly property var counts: actions.categoryCounts
    readonly property int totalCount: {
        let sum = 0
        for (const key in counts)
            sum += counts[key]
        return sum
    }
    readonly property int uncategorizedCount: counts["uncategorized"] || 0

    function choose(categoryId: string) {
        actions.setCategoryFilter(categoryId)
        page.categorySelected()
    }

    NoteActions { id: actions; objectName: "actions"; controller: page.notesController }

    background: Rectangle {
        color: Theme.background
        Image {
            anchors.fill: parent
            source: "qrc:/assets/backgrounds/tavrix_bg.png"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.16
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.tone(Theme.surface, 0.1) }
                GradientStop { position: 1; color: Theme.tone(Theme.surface, 0.75) }
            }
        }
    }

    header: ToolBar {
        background: null
        height: 60
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: S.categories
            color: Theme.text
            font: Theme.titleLarge
        }
        ToolButton {
            objectName: "addCategoryButton"
            Accessible.name: S.newCategory
            FocusRing { shown: parent.visualFocus; radius: height / 2 }
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: newDialog.open()
            contentItem: MaterialIcon { glyph: "add_circle_outline"; color: "#22D3EE" }
        }
    }

    component CategoryCard: Rectangle {
        id: cardRoot
        property string glyph
        property color tint
        property string name
        property int count
        signal chosen()
        signal held()
        width: parent ? parent.width : 0
        height: 76
        radius: 18
        color: Theme.tone(Theme.surface, 0.85)
        border.color: Theme.tone(cardRoot.tint, 0.25)
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            Rectangle {
                width: 46; height: 46; radius: 12
                color: Theme.tone(cardRoot.tint, 0.14)
                border.color: Theme.tone(cardRoot.tint, 0.5)
                MaterialIcon { anchors.centerIn: parent; glyph: cardRoot.glyph; color: cardRoot.tint }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: S.upper(cardRoot.name, S.languageCode)
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: 900
                    font.letterSpacing: Theme.tracking(text, 1.2)
                }
                Text {
                    objectName: "count"
                    text: cardRoot.count + " " + S.activeData
                    color: Theme.textMuted
                    font: Theme.labelSmall
                }
            }
        }
        MaterialIcon {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            glyph: page.mirrored ? "chevron_left" : "chevron_right"
            color: Theme.textMuted
        }
        TapHandler {
            onTapped: cardRoot.chosen()
            onLongPressed: cardRoot.held()
        }
    }

    Flickable {
        id: list
        objectName: "categoryList"
        anchors.fill: parent
        clip: true
        contentHeight: cards.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: cards
            x: 16
            y: 16
            width: list.width - 32
            spacing: 12
            // Summary
            Rectangle {
                width: parent.width
                height: 96
                radius: 20
                color: Theme.tone(Theme.surface, 0.85)
                border.color: Theme.border
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Rectangle {
                        width: 48; height: 48; radius: 24
                        color: Theme.tone(Theme.primary, 0.14)
                        MaterialIcon { anchors.centerIn: parent; glyph: "category"; color: Theme.primary }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: cards.width - 48 - 14 - 32 - 90
                        Text { text: S.categoryLayout; color: Theme.text; font: Theme.titleMedium; width: parent.width; elide: Text.ElideRight }
                        Text { text: S.categorySubtitle; color: Theme.textMuted; font: Theme.bodySmall; width: parent.width; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                    }
                }
                Column {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Text { objectName: "totalCount"; anchors.horizontalCenter: parent.horizontalCenter; text: page.totalCount; color: Theme.primary; font: Theme.headlineMedium }
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: S.noteLabel; color: Theme.textMuted; font: Theme.labelSmall }
                }
            }
            // The assistant's offer
            Rectangle {
                objectName: "sortCard"
                visible: page.uncategorizedCount > 0
                width: parent.width
                height: visible ? sortColumn.implicitHeight + 32 : 0
                radius: 20
                color: Theme.tone(Theme.purple, 0.12)
                border.color: Theme.tone(Theme.purple, 0.35)
                Column {
                    id: sortColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Row {
                        spacing: 8
                        MaterialIcon { glyph: "auto_awesome"; size: 18; color: Theme.purple }
                        Text { text: S.aiMagicSort; color: Theme.purple; font: Theme.labelLarge }
                    }
                    Text {
                        objectName: "sortText"
                        width: parent.width
                        text: S.uncategorizedNotesCount(page.uncategorizedCount)
                        color: Theme.text
                        font: Theme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                    AppButton {
                        objectName: "organizeButton"
                        text: S.magicSort
                        tint: Theme.purple
                        onClicked: sortDialog.open()
                    }
                }
            }
            CategoryCard {
                objectName: "uncategorizedCard"
                glyph: "note"
                tint: "#9E9E9E"
                name: S.uncategorized
                count: page.uncategorizedCount
                onChosen: page.choose("")
            }
            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            Item { width: 1; height: 1 }
            Repeater {
                model: RowsModel { roles: ["categoryId=id", "icon", "categoryColor=color", "localizedName"]; rows: actions.categories }
                CategoryCard {
                    required property string categoryId
                    required property string icon
                    required property color categoryColor
                    required property string localizedName
                    objectName: "category-" + categoryId
                    width: parent.width
                    glyph: icon
                    tint: categoryColor
                    name: localizedName
                    count: page.counts[categoryId] || 0
                    onChosen: page.choose(categoryId)
                    onHeld: {
                        deleteDialog.categoryId = categoryId
                        deleteDialog.categoryName = localizedName
                        deleteDialog.open()
                    }
                }
            }
        }
    }

    AppDialog {
        id: sortDialog
        objectName: "sortDialog"
        title: S.smartOrganize
        text: S.smartOrganizeDesc
        footer: DialogActions {
            AppButton { variant: "text"; text: S.cancel; onClicked: sortDialog.reject() }
            AppButton { objectName: "sortStart"; text: S.start; onClicked: sortDialog.accept() }
        }
        onAccepted: actions.autoCategorizeAll()
    }

    AppDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string categoryId
        property string categoryName
        title: S.deleteCategoryConfirm(categoryName)
        text: S.deleteCategoryDesc
        footer: DialogActions {
            AppButton { variant: "text"; text: S.cancel; onClicked: deleteDialog.reject() }
            AppButton {
                objectName: "deleteConfirm"
                variant: "text"
                tint: Theme.error
                text: S.delete
                onClicked: deleteDialog.accept()
            }
        }
        onAccepted: actions.deleteCategory(categoryId)
    }

    NewCategoryDialog {
        id: newDialog
        onCreate: (name, icon) => actions.addCategory(name, icon)
    }
}
