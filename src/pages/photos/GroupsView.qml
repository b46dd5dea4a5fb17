import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Photos

// The groups of one kind that the last scan found, one strip of tiles per group with its first
// photo marked „Behalten“. The duplicate page marks every other copy when it opens. Deletion goes
// through the library, which asks itself; the marks go only once it has deleted.
Rectangle {
    id: page
    objectName: kind === "duplicate" ? "duplicatesView" : "similarView"

    property string title
    // "duplicate" or "similar".
    property string kind: "duplicate"
    property bool didPreselect: false

    readonly property var groups: kind === "duplicate" ? PhotoLibraryService.duplicateGroups
                                                       : PhotoLibraryService.similarGroups
    readonly property IdSelection selection: IdSelection {}
    // The deletions this page started and still waits for.
    property var tickets: []
    // Bumped whenever the page's group list changes, so that what is derived from it follows.
    property int groupsRevision: 0

    readonly property alias list: list
    readonly property alias bar: pageBar
    readonly property alias deleteBar: deleteBar
    readonly property alias emptyState: emptyState

    color: Theme.groupedBackground

    // Every asset of the page's groups whose identifier is marked, group by group.
    readonly property var selectedIds: {
        const seen = selection.revision + groupsRevision
        const chosen = []
        for (let row = 0; row < groups.count; ++row) {
            const ids = groups.get(row).assetIds
            for (let k = 0; k < ids.length; ++k)
                if (selection.has(ids[k]))
                    chosen.push(ids[k])
        }
        return chosen
    }
    readonly property real selectedBytes: selectedIds.length > 0 ? PhotoLibraryService.totalSizeOf(selectedIds) : 0

    // Marks every photo but each group's first; what was marked before goes.
    function preselect() {
        const chosen = []
        for (let row = 0; row < groups.count; ++row) {
            const ids = groups.get(row).assetIds
            for (let k = 1; k < ids.length; ++k)
                chosen.push(ids[k])
        }
        selection.replace(chosen)
    }

    function deleteSelected() {
        tickets = tickets.concat([PhotoLibraryService.startDeleting(selectedIds)])
    }

    Component.onCompleted: {
        if (!didPreselect && kind === "duplicate")
            preselect()
        didPreselect = true
    }

    Connections {
        target: page.groups
        function onModelReset() { page.groupsRevision++ }
        function onRowsRemoved() { page.groupsRevision++ }
        function onRowsInserted() { page.groupsRevision++ }
        function onDataChanged() { page.groupsRevision++ }
    }
    Connections {
        target: PhotoLibraryService
        function onDeletionFinished(ticket, deleted) {
            const at = page.tickets.indexOf(ticket)
            if (at < 0)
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
        selectAll.visible: page.groups.count > 0
        selectAll.allSelected: page.selection.size > 0
        selectAll.title: page.kind === "duplicate" ? "Kopien auswählen" : "Alle auswählen"
        selectAll.action: function () {
            if (page.selection.size === 0)
                page.preselect()
            else
                page.selection.clear()
        }
    }

    EmptyState {
        id: emptyState
        objectName: "photosEmptyState"
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom }
        visible: page.groups.count === 0
        icon: "checkmark.seal"
        text: page.kind === "duplicate" ? "Keine doppelten Fotos gefunden." : "Keine sehr ähnlichen Fotos gefunden."
    }

    ListView {
        id: list
        objectName: "groupList"
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom }
        visible: page.groups.count > 0
        clip: true
        model: page.groups
        spacing: 22
        remove: SpringRemove {}
        displaced: SpringClose {}
        topMargin: 16
        bottomMargin: 16 + 80
        leftMargin: 16
        rightMargin: 16
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        header: Text {
            objectName: "groupsHelp"
            width: list.width - list.leftMargin - list.rightMargin
            bottomPadding: 22
            text: page.kind === "duplicate"
                  ? "Das beste Foto jeder Gruppe ist mit „Behalten“ markiert. Die exakten Kopien sind schon ausgewählt – tippe auf ein Foto, um die Auswahl zu ändern."
                  : "Diese Fotos sehen sich sehr ähnlich, sind aber nicht gleich. Tippe die an, die weg sollen – „Behalten“ markiert das schärfste bzw. größte."
            font.family: Theme.fontFamily
            font.pixelSize: Theme.footnoteSize
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
        }

        delegate: Column {
            id: groupRow
            required property int index
            required property var assetIds
            required property var creationDate

            objectName: "photoGroup_" + index
            width: list.width - list.leftMargin - list.rightMargin
            spacing: 8

            Text {
                objectName: "groupDate"
                visible: groupRow.creationDate !== undefined && groupRow.creationDate !== null
                text: visible ? Format.abbreviatedWithTime(groupRow.creationDate) : ""
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
                color: Theme.secondaryLabel
            }
            ListView {
                width: parent.width
                height: 120
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: groupRow.assetIds
                delegate: SelectableThumbnail {
                    required property string modelData
                    required property int index
                    objectName: "photoTile_" + groupRow.index + "_" + index
                    assetId: modelData
                    size: 120
                    isSelected: { const seen = page.selection.revision; return page.selection.has(modelData) }
                    badge: index === 0 ? "Behalten" : ""
                    onTapped: page.selection.toggle(modelData)
                }
            }
        }
    }

    DeleteBar {
        id: deleteBar
        objectName: "deleteBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        count: page.selectedIds.length
        bytes: page.selectedBytes
        onActivated: page.deleteSelected()
    }
}
