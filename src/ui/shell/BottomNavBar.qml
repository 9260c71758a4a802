import QtQuick
import QtQuick.Layouts
import TavrixNotes

// The narrow layout's navigation: Notes, Dashboard, Category, Favorites and More. Any page from 4 on
// lights More.
Rectangle {
    id: bar
    property int currentIndex: 0
    readonly property int selectedPosition: Math.min(currentIndex, 4)
    signal selected(int index)
    signal moreRequested()

    implicitHeight: 75
    color: Theme.tone(Theme.surface, 0.94)
    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.divider }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 0
        NavBarItem {
            objectName: "navItem0"
            icon: "description"
            activeIcon: "description"
            shortLabel: S.notes
            selected: bar.selectedPosition === 0
            onTapped: bar.selected(0)
        }
        NavBarItem {
            objectName: "navItem1"
            icon: "dashboard"
            activeIcon: "dashboard"
            shortLabel: S.dashboard
            selected: bar.selectedPosition === 1
            onTapped: bar.selected(1)
        }
        NavBarItem {
            objectName: "navItem2"
            icon: "category"
            activeIcon: "category"
            shortLabel: S.category
            selected: bar.selectedPosition === 2
            onTapped: bar.selected(2)
        }
        NavBarItem {
            objectName: "navItem3"
            icon: "star_border"
            activeIcon: "star"
            shortLabel: S.favorites
            selected: bar.selectedPosition === 3
            onTapped: bar.selected(3)
        }
        NavBarItem {
            objectName: "navItem4"
            icon: "more_horiz"
            activeIcon: "more_horiz"
            shortLabel: S.more
            selected: bar.selectedPosition === 4
            onTapped: bar.moreRequested()
        }
    }
}
