import QtQuick
import QtQuick.Controls
import Clearnook.Ui
import Clearnook.Photos

// Every screenshot of the last scan, newest first, as a grid of tiles to mark; the marked ones
// are deleted through the library, which asks itself.
Rectangle {
    id: page
    objectName: "screenshotsView"

    readonly property string title: "Bildschirmfotos"
    readonly property var items: PhotoLibraryService.screenshots
    readonly property IdSelection selection: IdSelection {}
    property var tickets: []
    property int itemsRevision: 0

    readonly property alias grid: grid
    readonly property alias bar: pageBar
    readonly property alias deleteBar: deleteBar
    readonly property alias emptyState: emptyState

    // Count and summed stored size of the marked screenshots that are listed.
    readonly property var selectedSummary: {
        const seen = selection.revision + itemsRevision
        const ids = []
        let bytes = 0
        for (let row = 0; row < items.count; ++row) {
            const item = items.get(row)
            if (selection.has(item.id)) {
                ids.push(item.id)
                bytes += item.bytes
            }
        }
        return { ids: ids, bytes: bytes }
    }

    function allIds() {
        const ids = []
        for (let row = 0; row < items.count; ++row)
            ids.push(items.get(row).id)
        return ids
    }

    color: Theme.groupedBackground

    Connections {
        target: page.items
        function onModelReset() { page.itemsRevision++ }
        function onRowsRemoved() { page.itemsRevision++ }
        function onRowsInserted() { page.itemsRevision++ }
        function onDataChanged() { page.itemsRevision++ }
    }
    Connections {
        target: PhotoLibraryService
        function onDeletionFinished(ticket, deleted) {
            if (page.tickets.indexOf(ticket) < 0)
                return
            page.tickets = page.tickets.filter(t => t !== ticket)
            if (deleted)
                page.selection.clear()
        }
    }

    PhotoPageBar {
        id: pageBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: page.title
        selectAll.visible: page.items.count > 0
        selectAll.allSelected: page.selection.size === page.items.count
        selectAll.action: function () {
            if (page.selection.size === page.items.count)
                page.selection.clear()
            else
                page.selection.replace(page.allIds())
        }
    }

    EmptyState {
        id: emptyState
        objectName: "photosEmptyState"
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom }
        visible: page.items.count === 0
        icon: "checkmark.seal"
        text: "Keine Bildschirmfotos gefunden."
    }

    GridView {
        id: grid
        objectName: "screenshotGrid"
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom; margins: 8 }
        visible: page.items.count > 0
        clip: true
        model: page.items
        bottomMargin: 80
        remove: SpringRemove {}
        displaced: SpringClose {}
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // As many columns of at least 104 points as fit, 6 points apart.
        readonly property int columns: Math.max(1, Math.floor((width + 6) / (104 + 6)))
        cellWidth: Math.floor(width / columns)
        cellHeight: cellWidth - 6 + 6

        delegate: Item {
            id: cell
            required property string id
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight

            SelectableThumbnail {
                objectName: "screenshotTile_" + cell.index
                anchors.horizontalCenter: parent.horizontalCenter
                width: grid.cellWidth - 6
                assetId: cell.id
                isSelected: { const seen = page.selection.revision; return page.selection.has(cell.id) }
                onTapped: page.selection.toggle(cell.id)
            }
        }
    }

    DeleteBar {
        id: deleteBar
        objectName: "deleteBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        count: page.selectedSummary.ids.length
        bytes: page.selectedSummary.bytes
        onActivated: page.tickets = page.tickets.concat([PhotoLibraryService.startDeleting(page.selectedSummary.ids)])
    }
}
