import QtQuick
import Clearnook.Ui

// A page whose own view is not built yet: its header in the page's symbol and colour.
Item {
    id: placeholder
    property int destination: Destination.Overview

    PageHeader {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 28 }
        symbol: Destinations.icon(placeholder.destination)
        color: Destinations.colors[placeholder.destination]
        value: Destinations.title(placeholder.destination)
    }
}
