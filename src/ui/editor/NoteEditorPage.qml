import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import TavrixNotes

// The full-screen editor of one note (noteId) or of a new one (noteId null): title, Markdown content, live
// preview, the assistant pane, voice recording and images. The logic is the EditorSession's; this lays it
// out. `closed(saved)` asks the shell to close it; saved is true after a save the user asked for.
Item {
    id: page

    property NotesController notesController
    property ApiService api
    property var noteId: null
    // The settings (ThemeController): the spelling switch; none checks spelling.
    property ThemeController theme
    readonly property bool wide: width > 950
    readonly property string heroTag: session.heroTag
    readonly property alias session: session

    signal closed(bool saved)

    function finish(saved: bool) {
        commitContent()
        session.close()
        page.closed(saved)
    }
    function showError(text: string) { notice.show(text, Theme.tone(Theme.error, 0.92)) }
    function showInfo(text: string) { notice.show(text, Theme.tone(Theme.secondary, 0.92)) }
    function showAiMenu() { aiMenu.open() }
    function pickImages() {
        imageDialog.open()
        // Qt Quick's own dialog (no native one here): a surface of the theme instead of the style's, which
        // the software renderer does not draw (a shader effect).
        const popup = FilePickers.popupOf(imageDialog)
        if (popup && (!popup.background || popup.background.objectName !== "imagePickerSurface"))
            popup.background = pickerSurface.createObject(popup)
    }
    function pickAndTranscribe() { audioDialog.open() }
    function showHistory() { if (!session.isNew) historySheet.open() }
    function save() {
        commitContent()
        session.saveNote()
    }

    // A large text reaches the session (which counts its words over the whole text at every change) once
    // typing pauses, and at most 3 s after the first key it has not had; a smaller one at every key.
    readonly property int largeContent: 256 * 1024
    property double uncommittedSince: 0
    function commitContent() {
        contentCommit.stop()
        const text = contentArea.text  // built from the document at each read: once
        if (text !== session.content)
            session.content = text
    }
    // Reads no copy of a large text (the text area builds its text from the document at each read).
    function contentEdited() {
        if (contentArea.length <= page.largeContent) {
            commitContent()
            return
        }
        const now = Date.now()
        if (!contentCommit.running)
            uncommittedSince = now
        if (now - uncommittedSince < 3000)
            contentCommit.restart()
    }
    Timer { id: contentCommit; interval: 300; onTriggered: page.commitContent() }

    objectName: heroTag

    // A new note starts with the keys in its title (Ctrl+N, then type).
    function focusTitleIfNew(): void {
        if (page.noteId === null || page.noteId === undefined)
            titleField.forceActiveFocus()
    }
    StackView.onActivated: focusTitleIfNew()
    // And once the page is built (a Timer: Qt 6.4's QML compiler compiles no Qt.callLater).
    Timer { interval: 0; running: true; onTriggered: page.focusTitleIfNew() }

    EditorSession {
        id: session
        notesController: page.notesController
        api: page.api
        noteId: page.noteId
        onErrorShown: text => page.showError(text)
        onInfoShown: text => page.showInfo(text)
        onSummaryReady: summary => {
            summaryDialog.summary = summary
            summaryDialog.open()
        }
        onCloseRequested: saved => page.finish(saved)
        onRemoteContentApplied: position => contentArea.cursorPosition = position
        // Whatever reads the content (a save, the journal, the tick, a merge, leaving) gets every key typed.
        onContentNeeded: page.commitContent()
    }

    readonly property bool popupOpen: summaryDialog.visible || aiMenu.visible || historySheet.visible
    Shortcut { sequence: "Ctrl+S"; enabled: page.visible && !session.isClosed; onActivated: page.save() }
    Shortcut {
        sequence: "Ctrl+Space"
        enabled: page.visible && !session.isClosed
        onActivated: if (!page.wide) page.showAiMenu()
    }
    Shortcut { sequence: "Ctrl+Shift+P"; enabled: page.visible; onActivated: session.isPreview = !session.isPreview }
    // Prints what the editor shows, saved or not.
    NotePrinter {
        id: printer
        notesController: page.notesController
        onFailed: message => page.showError(message)
    }
    function printNote() {
        page.commitContent()
        printer.print(session.currentNoteId, session.title, session.content)
    }
    Shortcut { sequence: "Ctrl+P"; enabled: page.visible && !page.popupOpen; onActivated: page.printNote() }
    // The more-menu's export: this note only, through the settings' export dialog.
    PortingModel { id: noteExport; controller: page.notesController; noteIds: [session.currentNoteId] }
    PortingDialog { id: noteExportDialog; parent: Overlay.overlay; model: noteExport }
    Shortcut { sequence: "Ctrl+H"; enabled: page.visible && !session.isClosed; onActivated: page.showHistory() }
    Shortcut {
        sequence: "Escape"
        enabled: page.visible && !page.popupOpen && !session.isRecording
        onActivated: page.finish(false)
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Image files dragged onto the editor are attached as the image button's choice is; other files are
    // refused at the door.
    function imageFilesOf(urls: var): var {
        return Array.from(urls).filter(url => /\.(png|jpe?g|gif|webp|bmp)$/i.test(url.toString()))
    }
    function dropFiles(urls: var): var {
        const images = imageFilesOf(urls)
        if (images.length > 0)
            session.uploadImages(images)
        return images
    }
    DropArea {
        objectName: "imageDropArea"
        anchors.fill: parent
        z: 1
        onEntered: drag => drag.accepted = drag.hasUrls && page.imageFilesOf(drag.urls).length > 0
        onDropped: drop => {
            if (drop.hasUrls && page.dropFiles(drop.urls).length > 0)
                drop.acceptProposedAction()
        }
    }
    ReminderPicker { id: reminderPicker; controller: page.notesController }
    ReminderDialog { id: reminderDialog; parent: Overlay.overlay; picker: reminderPicker }

    // A round glyph button of the Material Icons font.
    component GlyphButton: AbstractButton {
        id: button
        property string glyph
        property color tint: Theme.text
        property string tip
        implicitWidth: 44
        implicitHeight: 44
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: tip
        AppToolTip { visible: button.hovered && button.tip !== ""; text: button.tip; delay: 500 }
        contentItem: MaterialIcon { glyph: button.glyph; color: button.tint; size: 22 }
        background: Rectangle {
            radius: width / 2
            color: button.down ? Theme.tone(Theme.text, 0.12) : button.hovered ? Theme.tone(Theme.text, 0.06) : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.secondary
        }
    }

    // ---- Title bar
    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: Theme.background
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 12
            spacing: 4
            GlyphButton {
                objectName: "backButton"
                glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                tip: S.goBack
                onClicked: page.finish(false)
            }
            Text {
                visible: session.isNew
                text: S.newNote
                color: Theme.text
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 20, weight: 800 })
            }
            Row {
                objectName: "presenceHeader"
                visible: !session.isNew
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: S.editing
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: 800
                    font.letterSpacing: Theme.tracking(text, 1.2)
                }
                Rectangle {
                    objectName: "activeUsersBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: session.othersActive > 0
                    height: 24
                    width: badgeRow.implicitWidth + 20
                    radius: 12
                    color: Theme.tone(Theme.success, 0.14)
                    border.width: 1
                    border.color: Theme.tone(Theme.success, 0.35)
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7; height: 7; radius: 3.5
                            color: Theme.success
                        }
                        // Count and label apart: the row mirrors in right-to-left layouts, and neither
                        // text's direction can pull the other to the wrong side.
                        Text {
                            objectName: "activeUsersCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: session.othersActive
                            color: Theme.success
                            font: Theme.labelMedium
                        }
                        Text {
                            objectName: "activeUsersText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: S.othersActive
                            color: Theme.success
                            font: Theme.labelMedium
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
            GlyphButton {
                objectName: "assistantButton"
                visible: !page.wide
                glyph: "auto_awesome"
                tint: Theme.purple
                tip: S.aiAssistant
                onClicked: page.showAiMenu()
            }
            GlyphButton {
                objectName: "historyButton"
                visible: !session.isNew
                glyph: "history"
                tip: S.noteHistory
                onClicked: page.showHistory()
            }
            GlyphButton {
                objectName: "micButton"
                glyph: session.isRecording ? "stop" : "mic"
                tint: session.isRecording ? Theme.error : Theme.text
                tip: session.isRecording ? S.stop : S.recordVoice
                onClicked: session.toggleRecording()
            }
            GlyphButton {
                objectName: "previewButton"
                glyph: session.isPreview ? "edit" : "visibility"
                tip: (session.isPreview ? S.edit : S.livePreview) + " (Ctrl+Shift+P)"
                onClicked: session.isPreview = !session.isPreview
            }
            GlyphButton {
                id: moreButton
                objectName: "editorMoreButton"
                tip: S.more
                visible: session.currentNoteId !== null && session.currentNoteId !== undefined
                glyph: "more_vert"
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
                AppMenu {
                    id: moreMenu
                    objectName: "editorMoreMenu"
                    AppMenuItem {
                        objectName: "menu_reminder"
                        text: S.reminderMenu
                        glyph: "alarm"
                        onTriggered: reminderDialog.openFor(session.currentNoteId)
                    }
                    AppMenuItem {
                        objectName: "menu_print"
                        text: S.printNote
                        glyph: "print"
                        onTriggered: page.printNote()
                    }
                    AppMenuItem {
                        objectName: "menu_export"
                        text: S.exportNote
                        glyph: "file_upload"
                        onTriggered: noteExportDialog.openFor(false)
                    }
                }
            }
            Item {
                implicitWidth: 44
                implicitHeight: 44
                AppSpinner {
                    anchors.centerIn: parent
                    visible: session.isSaving || session.isAiLoading
                    size: 20
                    color: Theme.secondary
                }
                GlyphButton {
                    objectName: "saveButton"
                    anchors.fill: parent
                    visible: !session.isSaving && !session.isAiLoading
                    glyph: "save"
                    tint: Theme.primary
                    tip: S.saveNote
                    onClicked: page.save()
                }
            }
        }
    }

    // ---- Columns
    RowLayout {
        id: columns
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 0

        // Editor column
        Item {
            id: editorColumn
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 5
            readonly property int margin: page.wide ? 60 : 24

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: editorColumn.margin
                anchors.rightMargin: editorColumn.margin
                anchors.topMargin: 20
                anchors.bottomMargin: 12
                spacing: 8

                TextField {
                    id: titleField
                    objectName: "titleField"
                    Layout.fillWidth: true
                    text: session.title
                    onTextChanged: if (text !== session.title) session.title = text
                    placeholderText: S.titleHint
                    placeholderTextColor: Theme.hint
                    color: Theme.text
                    font: Theme.headlineLarge
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    selectByMouse: true
                    Keys.onReturnPressed: contentArea.forceActiveFocus()
                    AppTextMenuArea { }
                }

                ScrollView {
                    id: contentScroll
                    visible: !session.isPreview
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TextArea {
                        id: contentArea
                        objectName: "contentArea"
                        text: session.content
                        onTextChanged: page.contentEdited()
                        textFormat: TextEdit.PlainText
                        onCursorPositionChanged: session.cursorPosition = cursorPosition
                        placeholderText: S.noteContentHint
                        placeholderTextColor: Theme.hint
                        color: Theme.text
                        font: Theme.bodyLarge
                        wrapMode: TextArea.Wrap
                        selectByMouse: true
                        background: null
                        leftPadding: 0
                        rightPadding: 0
                        bottomPadding: 100
                        selectionColor: Theme.tone(Theme.primary, 0.35)
                        selectedTextColor: Theme.text
                        SpellContextMenu {
                            id: spelling
                            objectName: "spelling"
                            language: S.languageCode
                            noteId: session.currentNoteId
                            checking: page.theme ? page.theme.spellCheckEnabled : true
                        }
                        // A right click on a misspelt word opens the spelling's menu, elsewhere the text menu.
                        AppTextMenuArea {
                            objectName: "contentTextMenu"
                            first: (x, y) => spelling.openAt(x, y)
                        }
                    }
                }

                ScrollView {
                    objectName: "inlinePreview"
                    visible: session.isPreview
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    MarkdownView {
                        objectName: "inlinePreviewText"
                        live: true
                        width: parent.width
                        markdown: session.previewText
                    }
                }

                // Suggested category (narrow window)
                Rectangle {
                    objectName: "suggestionCard"
                    visible: !page.wide && session.suggestedCategory !== ""
                    Layout.fillWidth: true
                    implicitHeight: 56
                    radius: 14
                    color: Theme.tone(Theme.tertiary, 0.12)
                    border.width: 1
                    border.color: Theme.tone(Theme.tertiary, 0.35)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 6
                        spacing: 10
                        MaterialIcon { glyph: "lightbulb"; color: Theme.tertiary; size: 22 }
                        Text {
                            Layout.fillWidth: true
                            text: S.suggestedCategory + ": " + session.suggestedCategory
                            color: Theme.text
                            font: Theme.bodyMedium
                            elide: Text.ElideRight
                        }
                        AppButton {
                            objectName: "applySuggestion"
                            variant: "text"
                            text: S.apply
                            onClicked: session.applySuggestedCategory()
                        }
                    }
                }

                // Attached images, each with a remove button
                ListView {
                    id: thumbnails
                    objectName: "imageThumbnails"
                    visible: session.imagePaths.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: 76
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    model: session.imagePaths
                    delegate: Item {
                        id: thumb
                        required property string modelData
                        required property int index
                        width: 76
                        height: 76
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: Theme.surfaceContainerHighest
                            border.width: 1
                            border.color: Theme.border
                            clip: true
                            Image {
                                id: thumbImage
                                anchors.fill: parent
                                anchors.margins: 1
                                source: thumb.modelData
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                sourceSize.width: 152
                                sourceSize.height: 152
                            }
                            MaterialIcon {
                                anchors.centerIn: parent
                                visible: thumbImage.status !== Image.Ready
                                glyph: "image"
                                color: Theme.textMuted
                            }
                        }
                        AbstractButton {
                            objectName: "removeImage" + thumb.index
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 4
                            width: 22
                            height: 22
                            onClicked: session.removeImage(thumb.index)
                            background: Rectangle { radius: 11; color: Theme.tone(Theme.shadow, 0.7) }
                            contentItem: MaterialIcon { glyph: "close"; size: 14; color: Theme.textOnPrimary }
                        }
                    }
                }

                // Tool strip
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    GlyphButton {
                        objectName: "imageButton"
                        glyph: "image"
                        tint: Theme.textMuted
                        tip: S.addImages
                        onClicked: page.pickImages()
                    }
                    GlyphButton {
                        objectName: "audioFileButton"
                        glyph: "audio_file"
                        tint: Theme.textMuted
                        tip: S.transcribeAudioFile
                        onClicked: page.pickAndTranscribe()
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "counts"
                        text: session.wordCount + " " + S.wordCountLabel + "  |  " + session.charCount + " " + S.chars
                        color: Theme.textMuted
                        font: Theme.labelMedium
                    }
                }
            }
        }

        // Live preview pane
        Rectangle {
            objectName: "previewPane"
            visible: page.wide
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 4
            color: Theme.surfaceContainerLow
            Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.divider }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 28
                spacing: 16
                Row {
                    spacing: 8
                    MaterialIcon { glyph: "visibility"; size: 18; color: Theme.secondary }
                    Text {
                        text: S.livePreview
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: 800
                        font.letterSpacing: Theme.tracking(text, 1.2)
                    }
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    MarkdownView {
                        objectName: "panePreviewText"
                        live: true
                        width: parent.width
                        markdown: session.previewText
                    }
                }
            }
        }

        // Assistant pane
        Rectangle {
            objectName: "assistantPane"
            visible: page.wide
            Layout.fillHeight: true
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.minimumWidth: 300
            color: Theme.surface
            Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.divider }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 10
                Row {
                    spacing: 8
                    MaterialIcon { glyph: "auto_awesome"; size: 18; color: Theme.purple }
                    Text {
                        text: S.aiAssistant
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: 800
                        font.letterSpacing: Theme.tracking(text, 1.2)
                    }
                }
                Item { implicitHeight: 6 }
                Repeater {
                    model: page.aiActions
                    delegate: AiAction {
                        required property var modelData
                        Layout.fillWidth: true
                        objectName: "aiAction_" + modelData.action
                        glyph: modelData.glyph
                        text: modelData.label
                        onClicked: session.runAiTool(modelData.action)
                    }
                }
                Item { Layout.fillHeight: true }
                AppSpinner {
                    objectName: "assistantSpinner"
                    Layout.alignment: Qt.AlignHCenter
                    visible: session.isAiLoading
                    size: 24
                    color: Theme.secondary
                }
            }
        }
    }

    readonly property var aiActions: [
        { action: "summarize", label: S.summarize, glyph: "short_text" },
        { action: "improve", label: S.aiImprove, glyph: "auto_fix_high" },
        { action: "translate", label: S.aiTranslate, glyph: "translate" },
        { action: "analyze", label: S.aiAnalyze, glyph: "insights" }
    ]

    component AiAction: AbstractButton {
        id: action
        property string glyph
        implicitHeight: 52
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        background: Rectangle {
            radius: 14
            color: action.down ? Theme.tone(Theme.purple, 0.18) : action.hovered ? Theme.tone(Theme.purple, 0.10)
                                                                               : Theme.surfaceContainerHighest
            border.width: action.visualFocus ? 2 : 1
            border.color: action.visualFocus ? Theme.secondary : Theme.border
        }
        contentItem: RowLayout {
            spacing: 12
            Item { implicitWidth: 2 }
            MaterialIcon { glyph: action.glyph; size: 20; color: Theme.purple }
            Text {
                Layout.fillWidth: true
                text: action.text
                color: Theme.text
                font: Theme.titleSmall
                elide: Text.ElideRight
            }
        }
    }

    // ---- Assistant menu (narrow window)
    Drawer {
        id: aiMenu
        objectName: "aiMenu"
        edge: Qt.BottomEdge
        width: page.width
        height: menuColumn.implicitHeight + 40
        background: AppSheetBackground { }
        Column {
            id: menuColumn
            anchors.fill: parent
            anchors.topMargin: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40; height: 4; radius: 2
                color: Theme.sheetHandle
            }
            Item { width: 1; height: 12 }
            Repeater {
                model: page.aiActions
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "aiMenu_" + modelData.action
                    width: menuColumn.width
                    height: 56
                    contentItem: Row {
                        spacing: 16
                        leftPadding: 8
                        MaterialIcon { anchors.verticalCenter: parent.verticalCenter; glyph: modelData.glyph; color: Theme.purple }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            color: Theme.text
                            font: Theme.bodyLarge
                        }
                    }
                    onClicked: {
                        aiMenu.close()
                        session.runAiTool(modelData.action)
                    }
                }
            }
        }
    }

    // ---- Note history (Ctrl+H): a restored version goes into the editor's fields, which save it as usual.
    NoteHistorySheet {
        id: historySheet
        objectName: "historySheet"
        parent: Overlay.overlay
        host: page
        notesController: page.notesController
        noteId: session.currentNoteId
        currentTitle: session.title
        currentContent: session.content
        onRestored: (title, content) => {
            session.title = title
            session.content = content
            notice.show(S.versionRestored, Theme.tone(Theme.primary, 0.92))
        }
        onFailed: message => page.showError(message)
    }

    // ---- Summary dialog
    AppDialog {
        id: summaryDialog
        objectName: "summaryDialog"
        property string summary
        parent: Overlay.overlay
        title: S.summarize
        text: summary
        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            background: null
            padding: 16
            AppButton {
                variant: "text"
                text: S.close
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AppButton {
                objectName: "insertSummary"
                variant: "text"
                text: S.insert
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: session.insertSummary(summary)
    }

    // ---- File pickers
    FileDialog {
        id: imageDialog
        objectName: "imageDialog"
        fileMode: FileDialog.OpenFiles
        currentFolder: FilePickers.picturesFolder()
        // "Name (patterns)": Qt Quick's dialog ignores bare patterns. Cameras write upper-case extensions.
        nameFilters: [S.imageFiles + " (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.PNG *.JPG *.JPEG *.GIF *.WEBP *.BMP)"]
        onAccepted: session.uploadImages(selectedFiles)
    }
    // Square-cornered, as the dialog's header and list.
    Component {
        id: pickerSurface
        Item {
            objectName: "imagePickerSurface"
            implicitWidth: 600
            implicitHeight: 400
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.bottomMargin: -6
                radius: 4
                color: Theme.dialogShadow
            }
            Rectangle {
                anchors.fill: parent
                radius: 4
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
            }
        }
    }
    FileDialog {
        id: audioDialog
        fileMode: FileDialog.OpenFile
        nameFilters: ["*.m4a *.mp3 *.ogg *.opus *.wav *.flac *.webm *.aac"]
        onAccepted: session.transcribeFile(selectedFile)
    }

    // ---- Recording overlay
    Rectangle {
        objectName: "recordingOverlay"
        anchors.fill: parent
        visible: session.isRecording
        color: Theme.tone(Theme.shadow, 0.96)
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        Column {
            anchors.centerIn: parent
            spacing: 28
            PulseCircle { anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: S.aiListening
                color: Theme.textOnError
                font: Theme.headlineSmall
            }
            Visualizer { anchors.horizontalCenter: parent.horizontalCenter }
            AppButton {
                objectName: "stopRecording"
                anchors.horizontalCenter: parent.horizontalCenter
                tint: Theme.error
                iconName: ""
                text: S.stop
                onClicked: session.toggleRecording()
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 14
                    glyph: "stop"
                    size: 20
                    color: Theme.textOnError
                }
                leftPadding: 44
            }
        }
    }

    NoteNotice { id: notice; z: 20 }
}
