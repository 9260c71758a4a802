import QtQuick
import TavrixNotes

// A text with the search matches marked on the secondary container colour, cut after maxLines lines.
HighlightLabel {
    property int maxLines: 1
    property font style: Theme.bodyMedium

    maximumLineCount: maxLines
    font: style
    color: Theme.text
    highlightColor: Theme.secondaryContainer
    highlightTextColor: Theme.textOnSecondaryContainer
    rightToLeft: S.rightToLeft
    height: implicitHeight
}
