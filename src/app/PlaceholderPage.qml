import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// A page whose own view is not built yet: its header in the page's symbol and colour.
Rectangle {
    id: placeholder

    property int destination: Destination.Overview

    color: Theme.groupedBackground

    ColumnLayout {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 0

        PageHeader {
            id: header
            symbol: Destinations.icon(placeholder.destination)
            color: Destinations.colors[placeholder.destination]
            value: Destinations.title(placeholder.destination)
        }
    }
}
