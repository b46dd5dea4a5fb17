import QtQuick
import Clearnook.Ui

// The selection bar of a file list: how big the ticked rows are together and how many, and the
// button that asks to move them to the Trash. The page gives the number and summed size of its
// ticked entries that are still listed.
SelectionBar {
    id: bar

    property real totalSize: 0

    readonly property Item sizeText: titleText
    readonly property Item countText: detailText

    title: Format.byteText(totalSize)
    detail: count + " ausgewählt"
    buttonText: "In den Papierkorb legen …"
    titleName: "trashBarSize"
    detailName: "trashBarCount"
    buttonName: "trashBarButton"
}
