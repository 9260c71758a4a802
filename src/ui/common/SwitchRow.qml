import QtQuick
import TavrixNotes

// The switch shows `value`; a user's change is reported (toggled) and the switch keeps following
// `value`, which changes once the state object took the change.
SettingRow {
    id: switchRow
    property bool value
    readonly property bool checked: toggle.checked
    property alias switchEnabled: toggle.enabled
    property alias switchName: toggle.objectName
    signal toggled(bool on)
    AppSwitch {
        id: toggle
        Accessible.name: switchRow.title
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        checked: switchRow.value
        onToggled: {
            const on = checked
            checked = Qt.binding(() => switchRow.value)
            switchRow.toggled(on)
        }
    }
}
