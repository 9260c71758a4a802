import QtQml
import QtQuick

// Two panels side by side from 820 wide (flex round(ratio x 100) : round(100 / (1 + ratio)) + 50), else
// one above the other; 16 apart.
Item {
    id: pair
    property real ratio: 1
    property Item first
    property Item second
    readonly property bool sideBySide: width >= 820
    readonly property int firstFlex: Math.round(ratio * 100)
    readonly property int secondFlex: Math.round(100 / (1 + ratio)) + 50
    readonly property real firstWidth: sideBySide ? (width - 16) * firstFlex / (firstFlex + secondFlex) : width

    onFirstChanged: if (first) first.parent = pair
    onSecondChanged: if (second) second.parent = pair
    implicitHeight: !first || !second ? 0
                    : sideBySide ? Math.max(first.height, second.height) : first.height + 16 + second.height

    Binding { target: pair.first; property: "width"; value: pair.firstWidth }
    Binding { target: pair.first; property: "x"; value: 0 }
    Binding { target: pair.second; property: "width"; value: pair.sideBySide ? pair.width - 16 - pair.firstWidth : pair.width }
    Binding { target: pair.second; property: "x"; value: pair.sideBySide ? pair.firstWidth + 16 : 0 }
    Binding { target: pair.second; property: "y"; value: pair.sideBySide || !pair.first ? 0 : pair.first.height + 16 }
    Binding { target: pair.first; property: "height"; value: pair.first ? pair.first.implicitHeight : 0 }
    Binding { target: pair.second; property: "height"; value: pair.second ? pair.second.implicitHeight : 0 }
}
