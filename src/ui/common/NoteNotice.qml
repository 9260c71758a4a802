import QtQuick
import TavrixNotes

// A floating message at the bottom of its parent for a few seconds, optionally with one action (Undo).
// endInset keeps the end corner free (the new-note button).
Rectangle {
    id: notice
    property int shownFor: 2500
    // With an action the notice stays longer, so the action can be reached.
    property int shownForWithAction: 6000
    property alias text: label.text
    property alias actionText: actionButton.text
    property real endInset: 0
    property var _action: null

    function show(message: string, tint: color) {
        _action = null
        actionButton.text = ""
        _present(message, tint, shownFor)
    }
    // action: called once when the action is clicked; the notice then closes.
    function showWithAction(message: string, tint: color, actionLabel: string, action: var) {
        _action = action
        actionButton.text = actionLabel
        _present(message, tint, shownForWithAction)
    }
    function _present(message: string, tint: color, duration: int) {
        label.text = message
        notice.color = tint
        hideTimer.interval = duration
        visible = true
        hideTimer.restart()
    }
    function triggerAction() {
        const action = _action
        _action = null
        visible = false
        if (action)
            action()
    }

    objectName: "notice"
    visible: false
    z: 10
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: 16
    anchors.leftMargin: LayoutMirroring.enabled ? 16 + endInset : 16
    anchors.rightMargin: LayoutMirroring.enabled ? 16 : 16 + endInset
    height: Math.max(label.implicitHeight, actionButton.visible ? actionButton.implicitHeight : 0) + 28
    radius: 10

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: actionButton.visible ? actionButton.left : parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 14
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font: Theme.bodyMedium
        wrapMode: Text.Wrap
    }
    AppButton {
        id: actionButton
        objectName: "noticeAction"
        visible: text.length > 0
        variant: "text"
        tint: "white"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        onClicked: notice.triggerAction()
    }
    Timer { id: hideTimer; interval: notice.shownFor; onTriggered: { notice.visible = false; notice._action = null } }
}
