import QtQuick

// The list of the category filter bar: its chips read it as `(ListView.view as CategoryChipList)` (Qt 6.4's
// QML compiler compiles no read of an id outside a delegate).
ListView {
    property string selectedCategoryId
    property var categoryCounts: ({})
    signal categorySelected(string categoryId)

    readonly property int total: {
        var sum = 0
        for (var key in categoryCounts)
            sum += categoryCounts[key]
        return sum
    }
}
