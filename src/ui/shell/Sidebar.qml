import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// The wide layout's navigation: header card, connection status, the four sections and the footer with
// settings, privacy and the user card.
Rectangle {
    id: sidebar
    property int currentIndex: 0
    property string apiStatus: "connecting"
    property int pendingCount: 0
    property var username
    property string userNumber
    property string profileImageUrl
    property string workspaceLogoUrl
    signal selected(int index)
    signal signOutRequested()

    implicitWidth: 280
    color: Theme.surface
    border.width: 0

    Rectangle {   // edge towards the page
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: Theme.divider
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Flickable {
            id: entriesFlick
            objectName: "sidebarEntries"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { id: entriesBar; policy: ScrollBar.AsNeeded }
            // The scroll bar gets a gutter of its own instead of covering the entries.
            readonly property real gutter: contentHeight > height ? entriesBar.width + 4 : 0

            ColumnLayout {
                id: column
                x: sidebar.LayoutMirroring.enabled ? entriesFlick.gutter : 0
                width: parent.width - entriesFlick.gutter
                spacing: 4

                // Header card
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: header.implicitHeight + 28
                    radius: 20
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.tone(Theme.primary, 0.12) }
                        GradientStop { position: 1; color: Theme.tone(Theme.secondary, 0.06) }
                    }
                    border.width: 1
                    border.color: Theme.tone(Theme.primary, 0.18)
                    RowLayout {
                        id: header
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        Item {
                            implicitWidth: 64
                            implicitHeight: 64
                            Image {
                                id: workspaceLogo
                                anchors.fill: parent
                                source: sidebar.workspaceLogoUrl
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                visible: status === Image.Ready
                            }
                            TavrixLogo {
                                anchors.centerIn: parent
                                size: 64
                                width: Math.min(implicitWidth, 64)
                                visible: workspaceLogo.status !== Image.Ready
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: "Tavrix Notes"
                                color: Theme.text
                                font: Theme.titleLarge
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Text {
                                Layout.fillWidth: true
                                text: S.noteHub
                                color: Theme.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.weight: 900
                                font.letterSpacing: Theme.tracking(text, 2.5)
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }
                }

                StatusChip {
                    objectName: "statusChip"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    status: sidebar.apiStatus
                    pendingCount: sidebar.pendingCount
                }

                SidebarSection { text: S.menuSection; tint: Theme.primary }
                SidebarItem { icon: "description"; label: S.notes; selected: sidebar.currentIndex === 0; onTapped: sidebar.selected(0) }
                SidebarItem { icon: "dashboard"; label: S.dashboard; selected: sidebar.currentIndex === 1; onTapped: sidebar.selected(1) }

                SidebarSection { text: S.operationsSection; tint: Theme.purple }
                SidebarItem { icon: "psychology"; label: S.aiLab; selected: sidebar.currentIndex === 8; onTapped: sidebar.selected(8) }
                SidebarItem { icon: "view_kanban"; label: S.taskBoard; selected: sidebar.currentIndex === 9; onTapped: sidebar.selected(9) }
                SidebarItem { icon: "calendar_month"; label: S.strategicCalendar; selected: sidebar.currentIndex === 10; onTapped: sidebar.selected(10) }

                SidebarSection { text: S.librarySection; tint: Theme.secondary }
                SidebarItem { icon: "category"; label: S.categories; selected: sidebar.currentIndex === 2; onTapped: sidebar.selected(2) }
                SidebarItem { icon: "star_border"; activeIcon: "star"; label: S.favorites; selected: sidebar.currentIndex === 3; onTapped: sidebar.selected(3) }
                SidebarItem { icon: "archive"; label: S.archive; selected: sidebar.currentIndex === 4; onTapped: sidebar.selected(4) }
                SidebarItem { icon: "delete_outline"; activeIcon: "delete"; label: S.trash; selected: sidebar.currentIndex === 5; onTapped: sidebar.selected(5) }

                SidebarSection { text: S.networkSection; tint: Theme.error }
                SidebarItem { icon: "people_outline"; activeIcon: "people"; label: S.collabNetwork; selected: sidebar.currentIndex === 11; onTapped: sidebar.selected(11) }
                SidebarItem { icon: "security"; label: S.zeroTrustSecurity; selected: sidebar.currentIndex === 12; onTapped: sidebar.selected(12) }
            }
        }

        // Footer
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider; Layout.topMargin: 8; Layout.bottomMargin: 8 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SidebarItem {
                icon: "settings"
                label: S.settings
                selected: sidebar.currentIndex === 6
                onTapped: sidebar.selected(6)
            }
            ShellIconButton {
                objectName: "privacyButton"
                glyph: "privacy_tip"
                tint: sidebar.currentIndex === 7 ? Theme.secondary : Theme.textMuted
                tip: S.privacyAndLegal
                onClicked: sidebar.selected(7)
            }
        }
        UserCard {
            Layout.fillWidth: true
            Layout.topMargin: 10
            username: sidebar.username
            userNumber: sidebar.userNumber
            profileImageUrl: sidebar.profileImageUrl
            onSignOutRequested: sidebar.signOutRequested()
        }
    }
}
