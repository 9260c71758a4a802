import QtQuick
import TavrixNotes

// Put in a TextField or TextArea: a right-click opens the AppTextMenu there. It takes only the right
// button: left clicks, drags and selection stay the field's, and the selection survives the click.
MouseArea {
    id: area
    readonly property Item field: parent
    property Component menuComponent: Component { AppTextMenu { } }
    // The menu while it is open.
    property AppTextMenu menu: null
    // Tried first with the click's place (a spelling menu over a misspelt word): true leaves the click to it.
    property var first: null

    anchors.fill: parent
    acceptedButtons: Qt.RightButton

    function openMenu(x: real, y: real): AppTextMenu {
        menu = menuComponent.createObject(field, { target: field })
        menu.openAt(x, y)
        return menu
    }
    onClicked: mouse => {
        if (!(first && first(mouse.x, mouse.y)))
            openMenu(mouse.x, mouse.y)
    }
}
