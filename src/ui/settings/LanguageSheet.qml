import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The language sheet: a handle, the heading and one row per language (flag and own name); the current
// row is tinted and ticked. Choosing a row emits `chosen` with its code and closes the sheet.
Popup {
    id: sheet
    property var languages: []
    property int currentIndex: -1
    readonly property bool emojiFlags: Qt.fontFamilies().some(f => f.indexOf("Emoji") >= 0)
    signal chosen(string code)

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 560) : 360
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 10
    bottomPadding: 16

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 150 } }

    background: AppSheetBackground { radius: 20 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: LanguageColumn {
        currentIndex: sheet.currentIndex
        emojiFlags: sheet.emojiFlags
        onChosen: code => {
            sheet.chosen(code)
            sheet.close()
        }
        spacing: 0
        // A popup lives in the window's overlay, outside the mirrored content.
        LayoutMirroring.enabled: S.rightToLeft
        LayoutMirroring.childrenInherit: true
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: Theme.sheetHandle
        }
        Label {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 12
            text: S.language
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: 900
            horizontalAlignment: Text.AlignLeft
        }
        Repeater {
            model: sheet.languages
            ItemDelegate {
                id: languageRow
                required property var modelData
                required property int index
                readonly property bool current: (parent as LanguageColumn) !== null && index === (parent as LanguageColumn).currentIndex
                objectName: "language_" + modelData.code
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                implicitHeight: 48
                onClicked: (parent as LanguageColumn).chosen(modelData.code)
                background: Rectangle {
                    radius: 12
                    color: languageRow.current ? Theme.tone(Theme.primary, 0.08)
                                               : languageRow.hovered ? Theme.tone(Theme.text, 0.04) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 14
                    Label {
                        Layout.preferredWidth: 28
                        // Without a colour emoji font the flag would be boxes: the code stands in.
                        text: (languageRow.parent as LanguageColumn) !== null && (languageRow.parent as LanguageColumn).emojiFlags ? languageRow.modelData.flag : languageRow.modelData.code.toUpperCase()
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: (languageRow.parent as LanguageColumn) !== null && (languageRow.parent as LanguageColumn).emojiFlags ? 20 : 12
                        font.weight: 800
                    }
                    Label {
                        Layout.fillWidth: true
                        text: languageRow.modelData.nativeName
                        color: languageRow.current ? Theme.primary : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: 700
                        horizontalAlignment: Text.AlignLeft
                    }
                    AppIcon {
                        visible: languageRow.current
                        name: "tick"
                        color: Theme.primary
                        size: 20
                    }
                }
            }
        }
    }
}
