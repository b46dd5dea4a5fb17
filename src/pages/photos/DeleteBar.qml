import QtQuick
import Clearnook.Ui

// The selection bar of a photo page: how many items are marked and their size, on the button
// that deletes them (the library asks itself). Along the bottom edge, the button across it.
SelectionBar {
    id: deleteBar

    property real bytes: 0
    // The user allowed the page's deletion and the library carries it out (it may take a while):
    // the button says so and takes no second press. While the library's question is open the bar
    // stays as it was.
    property bool deleting: false

    slides: false
    floating: false
    sidePadding: 16
    endPadding: 8
    buttonFills: true

    buttonText: deleting ? "Wird gelöscht …" : count + " löschen"
    buttonDetail: !deleting && bytes >= 1 ? "· " + Format.byteText(bytes) : ""

    Binding {
        target: deleteBar.button
        property: "enabled"
        value: deleteBar.shown && !deleteBar.deleting
    }
    buttonName: "deleteBarButton"
    buttonLabelName: "deleteBarLabel"
    buttonDetailName: "deleteBarBytes"
}
