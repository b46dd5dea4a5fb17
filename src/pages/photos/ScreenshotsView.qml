import QtQuick
import QtQuick.Controls
import Clearnook.Ui
import Clearnook.Photos

// Every screenshot of the last scan, newest first, as a grid of tiles to mark; the marked ones
// are deleted through the library, which asks itself.
PhotoSelectionPage {
    id: page
    objectName: "screenshotsView"

    title: "Bildschirmfotos"
    readonly property var items: PhotoLibraryService.screenshots
    model: items
    keyRole: "id"
    emptyText: "Keine Bildschirmfotos gefunden."

    readonly property alias grid: grid

    GridView {
        id: grid
        objectName: "screenshotGrid"
        anchors { fill: parent; margins: 8 }
        clip: true
        model: page.items
        bottomMargin: page.deleteBar.barHeight
        remove: SpringRemove {}
        displaced: SpringClose {}
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // As many columns of at least 104 points as fit, 6 points apart.
        readonly property int columns: Math.max(1, Math.floor((width + 6) / (104 + 6)))
        cellWidth: Math.floor(width / columns)
        cellHeight: cellWidth - 6 + 6
        activeFocusOnTab: true
        keyNavigationEnabled: true
        Keys.forwardTo: [tileKeys]

        ListKeys {
            id: tileKeys
            list: grid
            onTicked: cell => page.selection.toggle(cell.id)
        }

        delegate: Item {
            id: cell
            required property string id
            required property int index
            required property bool chosen
            width: grid.cellWidth
            height: grid.cellHeight

            SelectableThumbnail {
                objectName: "screenshotTile_" + cell.index
                anchors.horizontalCenter: parent.horizontalCenter
                width: grid.cellWidth - 6
                assetId: cell.id
                isSelected: cell.chosen
                onTapped: page.selection.toggle(cell.id)
            }
        }
    }
}
