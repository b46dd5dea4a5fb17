import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The heading above a group of cards or rows.
Text {
    Layout.fillWidth: true
    topPadding: 8
    font.family: Theme.fontFamily
    font.pixelSize: Theme.title3Size
    font.weight: Font.DemiBold
    color: Theme.label
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignLeft
}
