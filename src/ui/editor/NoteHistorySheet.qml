import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The editor's history sheet: the note's kept versions (time, source, device, what changed), the chosen
// one compared with the editor's current text, and Restore, which saves it as the note's new version
// and hands the texts back by `restored` (the page puts them into its editor). Reads only the local store.
Drawer {
    id: sheet

    property NotesController notesController
    property var noteId: null
    // The editor's texts, for the comparison.
    property string currentTitle
    property string currentContent
    // The page that opened the sheet: it stays over it, no wider than 960.
    property Item host: null
    readonly property real hostX: host && parent ? host.mapToItem(parent, 0, 0).x : 0
    readonly property real hostWidth: host ? host.width : (parent ? parent.width : 600)
    readonly property bool wide: width >= 680
    readonly property list<var> diff: versionList.currentIndex >= 0 && opened
                                ? history.diffOf(versionList.currentIndex, currentTitle, currentContent) : []

    signal restored(string title, string content)
    signal failed(string message)

    edge: Qt.BottomEdge
    width: Math.min(hostWidth, 960)
    x: hostX + (hostWidth - width) / 2
    height: Math.min(parent ? parent.height * 0.85 : 600, 640)
    Overlay.modal: AppSheetScrim { }
    background: AppSheetBackground { radius: 24 }

    onAboutToShow: {
        history.reload()
        versionList.currentIndex = history.count > 0 ? 0 : -1
        versionList.forceActiveFocus()
    }

    NoteHistoryModel {
        id: history
        notesController: sheet.notesController
        noteId: sheet.noteId
        onRestored: (title, content) => {
            sheet.close()
            sheet.restored(title, content)
        }
        onRestoreFailed: message => sheet.failed(message)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        spacing: 8

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 40; height: 4; radius: 2
            color: Theme.sheetHandle
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MaterialIcon { glyph: "history"; color: Theme.primary }
            Text {
                objectName: "historyTitle"
                Layout.fillWidth: true
                text: S.noteHistory
                color: Theme.text
                font: Theme.titleLarge
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            AppButton {
                objectName: "restoreVersionButton"
                text: S.restore
                busy: history.restoring
                enabled: versionList.currentItem !== null && versionList.currentItem.readable
                         && !history.restoring && sheet.diff.length > 0
                Accessible.name: S.restore
                onClicked: history.restore(versionList.currentIndex)
            }
            ToolButton {
                id: closeButton
                objectName: "closeHistoryButton"
                Accessible.name: S.close
                FocusRing { shown: closeButton.visualFocus; radius: height / 2 }
                AppToolTip { visible: closeButton.hovered; text: S.close }
                contentItem: MaterialIcon { glyph: "close"; color: Theme.text }
                onClicked: sheet.close()
            }
        }

        Text {
            objectName: "historyEmpty"
            visible: history.count === 0
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: S.historyEmpty
            color: Theme.textMuted
            font: Theme.bodyLarge
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        GridLayout {
            visible: history.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            columns: sheet.wide ? 2 : 1
            columnSpacing: 12
            rowSpacing: 8

            // ---- The versions
            ListView {
                id: versionList
                objectName: "versionList"
                Layout.fillHeight: true
                Layout.fillWidth: !sheet.wide
                Layout.preferredWidth: sheet.wide ? Math.min(340, sheet.width * 0.4) : -1
                Layout.preferredHeight: sheet.wide ? -1 : 180
                clip: true
                model: history
                focus: true
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: S.noteHistory
                ScrollBar.vertical: ScrollBar { }
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string timeText
                    required property string sourceLabel
                    required property string device
                    required property string summary
                    required property string changedLine
                    required property bool readable
                    readonly property bool chosen: ListView.isCurrentItem
                    objectName: "version_" + index
                    width: ListView.view.width
                    height: rowColumn.implicitHeight + 16
                    Accessible.name: timeText + ", " + sourceLabel + ", " + summary
                    onClicked: versionList.currentIndex = index
                    background: Rectangle {
                        radius: 12
                        color: row.chosen ? Theme.tone(Theme.primary, 0.14)
                                          : row.hovered ? Theme.tone(Theme.text, 0.05) : "transparent"
                        border.width: row.visualFocus || (row.chosen && row.ListView.view.activeFocus) ? 2 : 0
                        border.color: Theme.secondary
                    }
                    contentItem: Column {
                        id: rowColumn
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.timeText
                            color: Theme.text
                            font: Theme.titleSmall
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            width: parent.width
                            text: row.device !== "" ? row.sourceLabel + " · " + row.device : row.sourceLabel
                            color: Theme.textMuted
                            font: Theme.bodySmall
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            objectName: "versionSummary"
                            width: parent.width
                            text: row.summary
                            color: row.readable ? Theme.secondary : Theme.error
                            font: Theme.labelMedium
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            visible: row.changedLine !== ""
                            width: parent.width
                            text: row.changedLine
                            color: Theme.textMuted
                            font: Theme.bodySmall
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }

            // ---- The chosen version against the current text
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 12
                color: Theme.surfaceContainerLow
                border.width: 1
                border.color: Theme.divider
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: versionList.currentIndex < 0 ? S.historyPickVersion
                              : sheet.diff.length === 0 ? S.historySameAsNow : S.historyChangesSince
                        color: Theme.textMuted
                        font: Theme.labelMedium
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    ListView {
                        id: diffView
                        objectName: "diffView"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: sheet.diff
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar { }
                        delegate: Rectangle {
                            id: diffLine
                            required property diffRow modelData
                            readonly property bool removed: modelData.kind === "removed"
                            readonly property bool added: modelData.kind === "added"
                            objectName: "diff_" + modelData.kind
                            width: ListView.view.width
                            height: lineText.implicitHeight + 6
                            color: removed ? Theme.tone(Theme.error, 0.14) : added ? Theme.tone(Theme.success, 0.16) : "transparent"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: (removed ? "− " : added ? "+ " : "") + modelData.text
                            Text {
                                id: marker
                                anchors.left: parent.left
                                anchors.leftMargin: 4
                                anchors.top: parent.top
                                anchors.topMargin: 3
                                width: 14
                                text: diffLine.removed ? "−" : diffLine.added ? "+" : ""
                                color: diffLine.removed ? Theme.error : Theme.success
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.weight: 900
                            }
                            Text {
                                id: lineText
                                anchors.left: marker.right
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.top: parent.top
                                anchors.topMargin: 3
                                text: diffLine.modelData.kind === "gap" ? "⋯" : diffLine.modelData.text
                                textFormat: Text.PlainText
                                color: diffLine.modelData.kind === "same" || diffLine.modelData.kind === "gap" ? Theme.textMuted : Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.weight: diffLine.modelData.title ? 800 : 400
                                font.strikeout: diffLine.removed
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }
                }
            }
        }
    }
}
