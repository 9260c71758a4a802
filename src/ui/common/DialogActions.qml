import QtQuick

// The action buttons of a dialog, in a row at its bottom end.
Item {
    default property alias buttons: row.data
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24
    Row {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: parent.top
        spacing: 8
    }
}
