import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A modal dialog: surface, radius 24, the border, all opaque; title in title large weight 900 (a glyph
// before it when titleGlyph is set), text in body medium muted. Escape closes it unless closePolicy says otherwise. Put the action buttons in `footer`.
Dialog {
    id: dialog
    property string text
    // The look: the panel's corner radius and border; a glyph before the title, the title's colour and type.
    property real radius: Theme.dialogRadius
    property color borderColor: Theme.popupBorder
    property string titleGlyph
    property color titleColor: Theme.text
    property font titleFont: Qt.font({ family: Theme.fontFamily, pixelSize: 18, weight: 900 })

    modal: true
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    padding: 24
    topPadding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 10
            anchors.bottomMargin: -10
            radius: dialog.radius
            color: Theme.dialogShadow
        }
        Rectangle {
            objectName: "dialogPanel"
            anchors.fill: parent
            radius: dialog.radius
            color: Theme.surface
            border.width: 1
            border.color: dialog.borderColor
        }
    }
    header: Item {
        visible: dialog.title !== ""
        implicitHeight: titleRow.implicitHeight + 24
        RowLayout {
            id: titleRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 24
            spacing: 10
            MaterialIcon {
                objectName: "dialogTitleGlyph"
                visible: dialog.titleGlyph !== ""
                glyph: dialog.titleGlyph
                size: 24
                color: dialog.titleColor
            }
            Label {
                objectName: "dialogTitle"
                Layout.fillWidth: true
                text: dialog.title
                color: dialog.titleColor
                font: dialog.titleFont
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
    // In a layout: a bare wrapping label as the content makes the dialog's height follow the width it
    // is given while that width is being given (a binding loop).
    contentItem: ColumnLayout {
        Label {
            Layout.fillWidth: true
            text: dialog.text
            color: Theme.textMuted
            font: Theme.bodyMedium
            lineHeight: Theme.bodyMediumLineHeight
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
}
