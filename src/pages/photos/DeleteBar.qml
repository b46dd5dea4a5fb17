import QtQuick
import Clearnook.Ui

// The selection bar of a photo page: how many items are marked and their size, on the button
// that deletes them (the library asks itself). Along the bottom edge, the button across it.
SelectionBar {
    property real bytes: 0

    slides: false
    floating: false
    sidePadding: 16
    endPadding: 8
    buttonFills: true

    buttonText: count + " löschen"
    buttonDetail: bytes >= 1 ? "· " + Format.byteText(bytes) : ""
    buttonName: "deleteBarButton"
    buttonLabelName: "deleteBarLabel"
    buttonDetailName: "deleteBarBytes"
}
