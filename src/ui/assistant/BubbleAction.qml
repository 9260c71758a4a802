import QtQuick
import QtQuick.Controls
import TavrixNotes

// A small glyph button under an answer.
AbstractButton {
    id: action
    property string glyph
    property string tip
    signal tap()

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip
    onClicked: tap()
    AppToolTip { visible: action.hovered && action.tip !== ""; text: action.tip; delay: 500 }

    contentItem: MaterialIcon {
        glyph: action.glyph
        size: 16
        color: action.hovered ? Theme.text : Theme.textMuted
    }
    background: Rectangle {
        radius: width / 2
        color: action.down ? Theme.tone(Theme.text, 0.12) : action.hovered ? Theme.tone(Theme.text, 0.06) : "transparent"
        border.width: action.visualFocus ? 2 : 0
        border.color: Theme.secondary
    }
}
