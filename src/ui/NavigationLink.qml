import QtQuick
import Clearnook.Ui

// A button that opens `destination` (a Component or an Item) in the surrounding navigation
// stack, as a page's "Ansehen" does.
BorderedButton {
    id: link

    property var destination: null

    onClicked: Navigation.push(link, destination)
}
