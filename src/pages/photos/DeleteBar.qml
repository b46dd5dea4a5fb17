import QtQuick
import Clearnook.Ui

// The selection bar of a photo page: how many items are marked and their size, on the button
// that deletes them (the library asks itself).
SelectionBar {
    property real bytes: 0

    slides: false

    buttonText: count + " löschen"
    buttonDetail: bytes >= 1 ? "· " + Format.byteText(bytes) : ""
    buttonName: "deleteBarButton"
    buttonLabelName: "deleteBarLabel"
    buttonDetailName: "deleteBarBytes"
}
