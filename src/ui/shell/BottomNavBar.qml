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
        Repeater {
            model: [
                { icon: "description", activeIcon: "description", label: S.notes },
                { icon: "dashboard", activeIcon: "dashboard", label: S.dashboard },
                { icon: "category", activeIcon: "category", label: S.category },
                { icon: "star_border", activeIcon: "star", label: S.favorites },
                { icon: "more_horiz", activeIcon: "more_horiz", label: S.more }
            ]
            NavBarItem {
                objectName: "navItem" + index
                icon: modelData.icon
                activeIcon: modelData.activeIcon
                shortLabel: modelData.label
                selected: bar.selectedPosition === index
                onTapped: index < 4 ? bar.selected(index) : bar.moreRequested()
            }
        }
    }
}
