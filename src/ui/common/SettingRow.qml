import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// A settings row: a glyph (or a 40 x 40 image), a title and a subtitle, and its controls at the end
// (`trailing`). A tappable row is a button.
Item {
    id: row
    property string glyph
    property color glyphColor: Theme.textMuted
    property string title
    property string subtitle
    property int subtitleSize: 12
    property bool monospaceSubtitle: false
    property bool tappable: false
    // An image in a 40 x 40 frame instead of the glyph (the glyph shows while there is none).
    property string imageSource
    property bool imageRound: false
    property bool showFrame: imageSource !== "" || imageRound
    default property alias trailing: trail.data
    signal tapped()
    Layout.fillWidth: true
    implicitHeight: Math.max(64, content.implicitHeight + 20)
    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title
    Accessible.onPressAction: if (tappable) tapped()
    Keys.onReturnPressed: if (tappable) tapped()
    Keys.onEnterPressed: if (tappable) tapped()
    Keys.onSpacePressed: if (tappable) tapped()
    FocusRing { shown: row.activeFocus; radius: 20; z: 1 }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: row.tappable
        hoverEnabled: row.tappable
        cursorShape: row.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.tapped()
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.tone(Theme.text, 0.04)
            visible: mouseArea.containsMouse
        }
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 14
        MaterialIcon {
            visible: row.glyph !== "" && !row.showFrame
            glyph: row.glyph
            size: 22
            color: row.glyphColor
        }
        AppAvatar {
            objectName: "rowImage"
            visible: row.showFrame
            implicitWidth: 40
            implicitHeight: 40
            radius: row.imageRound ? 20 : 10
            source: row.imageSource
            Rectangle {
                anchors.fill: parent
                radius: row.imageRound ? 20 : 10
                color: Theme.tone(row.glyphColor, 0.12)
                MaterialIcon {
                    anchors.centerIn: parent
                    glyph: row.glyph
                    size: 22
                    color: row.glyphColor
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: 700
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                color: Theme.textMuted
                font.family: row.monospaceSubtitle ? "monospace" : Theme.fontFamily
                font.pixelSize: row.subtitleSize
                font.weight: 500
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignLeft
            }
        }
        Row {
            id: trail
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
