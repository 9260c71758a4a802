import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The administration's accounts: search, approval filter, approve, devices and delete.
Item {
    id: screen
    objectName: "usersScreen"
    property AdminSession session
    signal notice(string text, string kind)

    AdminUsersModel {
        id: usersModel
        objectName: "adminUsersModel"
        session: screen.session
        onNotice: (text, kind) => screen.notice(text, kind)
    }
    Component.onCompleted: usersModel.load()

    // An approval filter chip.
    component FilterChip: AbstractButton {
        id: chip
        property string label
        property string value
        property bool selected
        objectName: "filterChip_" + value
        implicitHeight: 36
        implicitWidth: chipLabel.implicitWidth + 32
        contentItem: Label {
            id: chipLabel
            text: chip.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: chip.selected ? "black" : AdminColors.inkFaint
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: 700
        }
        background: Rectangle {
            radius: 18
            color: chip.selected ? AdminColors.cyan : AdminColors.field
            border.width: 1
            border.color: chip.selected ? AdminColors.cyan : Qt.rgba(1, 1, 1, 0.12)
        }
    }

    component GlyphButton: AbstractButton {
        id: glyphButton
        property string glyph
        property color tint: AdminColors.cyan
        implicitWidth: 40
        implicitHeight: 40
        Accessible.name: ToolTip.text
        hoverEnabled: true
        // The text is the attached ToolTip.text, given by each button.
        AppToolTip { visible: glyphButton.hovered && text !== ""; text: glyphButton.ToolTip.text; delay: 600 }
        contentItem: MaterialIcon { glyph: glyphButton.glyph; size: 22; color: glyphButton.tint }
        background: Rectangle {
            radius: width / 2
            color: glyphButton.down ? Qt.rgba(1, 1, 1, 0.12) : glyphButton.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: searchField
                objectName: "userSearchField"
                Layout.fillWidth: true
                implicitHeight: 48
                placeholderText: "Kullanıcı ara..."
                placeholderTextColor: AdminColors.inkFainter
                color: AdminColors.ink
                font.family: Theme.fontFamily
                font.pixelSize: 15
                leftPadding: 46
                verticalAlignment: TextInput.AlignVCenter
                onTextChanged: usersModel.search = text
                background: Rectangle {
                    radius: 14
                    color: AdminColors.field
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 14
                        glyph: "search"
                        size: 22
                        color: AdminColors.cyan
                    }
                }
            }
            GlyphButton {
                objectName: "usersRefreshButton"
                glyph: "refresh"
                ToolTip.text: "Yenile"
                onClicked: usersModel.load()
            }
        }

        Flickable {
            Layout.fillWidth: true
            implicitHeight: 40
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chips
                spacing: 8
                FilterChip { label: "Tümü"; value: "ALL"; selected: usersModel.filter === value; onClicked: usersModel.filter = value }
                FilterChip { label: "Bekleyen"; value: "PENDING"; selected: usersModel.filter === value; onClicked: usersModel.filter = value }
                FilterChip { label: "Onaylı"; value: "APPROVED"; selected: usersModel.filter === value; onClicked: usersModel.filter = value }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppSpinner {
                objectName: "usersSpinner"
                anchors.centerIn: parent
                visible: usersModel.isLoading
                size: 36
                strokeWidth: 3
                color: AdminColors.cyan
            }

            ListView {
                id: list
                objectName: "usersList"
                anchors.fill: parent
                visible: !usersModel.isLoading
                clip: true
                spacing: 10
                model: usersModel.shown
                ScrollBar.vertical: ScrollBar { }
                delegate: Rectangle {
                    id: card
                    required property string userNumber
                    required property string username
                    required property string letter
                    required property string line
                    required property bool isApproved
                    objectName: "userCard_" + userNumber
                    width: ListView.view.width
                    implicitHeight: 76
                    radius: 16
                    color: AdminColors.panel
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.06)
                    readonly property color tint: isApproved ? AdminColors.cyan : AdminColors.orange

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 6
                        spacing: 12
                        Rectangle {
                            implicitWidth: 44
                            implicitHeight: 44
                            radius: 22
                            color: AdminColors.faded(card.tint, 0.18)
                            Label {
                                objectName: "avatarLetter"
                                anchors.centerIn: parent
                                text: card.letter
                                color: card.tint
                                font.family: Theme.fontFamily
                                font.pixelSize: 18
                                font.weight: 900
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Label {
                                objectName: "userTitle"
                                Layout.fillWidth: true
                                text: card.username
                                color: AdminColors.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                font.bold: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                objectName: "userLine"
                                Layout.fillWidth: true
                                text: card.line
                                color: AdminColors.inkFaint
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        GlyphButton {
                            objectName: "approveButton"
                            visible: !card.isApproved
                            glyph: "check_circle"
                            tint: AdminColors.green
                            ToolTip.text: "Onayla"
                            onClicked: usersModel.approve(card.userNumber)
                        }
                        GlyphButton {
                            objectName: "devicesButton"
                            glyph: "devices"
                            ToolTip.text: "Cihazlar"
                            onClicked: screen.openDevices(card.userNumber, card.username)
                        }
                        GlyphButton {
                            objectName: "deleteUserButton"
                            glyph: "delete"
                            tint: AdminColors.red
                            ToolTip.text: "Sil"
                            onClicked: usersModel.remove(card.userNumber)
                        }
                    }
                }
            }
        }
    }

    // A fresh dialog each time: its own list and loading flag.
    function openDevices(userNumber: string, username: string) {
        const dialog = devicesDialog.createObject(Overlay.overlay ? Overlay.overlay : screen,
                                                  { userNumber: userNumber, username: username })
        dialog.open()
    }
    Component {
        id: devicesDialog
        AdminDevicesDialog {
            session: screen.session
            onFailed: text => screen.notice(text, "error")
            onClosed: destroy()
        }
    }
}
