import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Photos

// The groups of one kind that the last scan found, one strip of tiles per group with its first
// photo marked „Behalten“. The duplicate page marks every other copy when it opens. Deletion goes
// through the library, which asks itself; the marks go only once it has deleted.
PhotoSelectionPage {
    id: page
    objectName: kind === "duplicate" ? "duplicatesView" : "similarView"

    // "duplicate" or "similar".
    property string kind: "duplicate"
    property bool didPreselect: false

    readonly property var groups: kind === "duplicate" ? PhotoLibraryService.duplicateGroups
                                                       : PhotoLibraryService.similarGroups
    model: groups
    keyRole: "assetIds"
    sizeRole: ""
    emptyText: kind === "duplicate" ? "Keine doppelten Fotos gefunden." : "Keine sehr ähnlichen Fotos gefunden."
    selectedBytes: selectedIds.length > 0 ? PhotoLibraryService.totalSizeOf(selectedIds) : 0
    allSelected: !selection.isEmpty
    selectAllTitle: kind === "duplicate" ? "Kopien auswählen" : "Alle auswählen"
    selectAllAction: () => selection.isEmpty ? preselect() : selection.clear()

    readonly property alias list: list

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

    Component.onCompleted: {
        if (!didPreselect && kind === "duplicate")
            preselect()
        didPreselect = true
    }

    ListView {
        id: list
        objectName: "groupList"
        anchors.fill: parent
        clip: true
        model: page.groups
        spacing: 22
        remove: SpringRemove {}
        displaced: SpringClose {}
        topMargin: 16
        bottomMargin: 16 + page.deleteBar.barHeight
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
            // One mark per photo of the group.
            required property var chosen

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
            // One stop of Tab a group: the arrows go along it, Space ticks the photo.
            ListView {
                id: tiles
                width: parent.width
                height: 120
                activeFocusOnTab: true
                keyNavigationEnabled: true
                Keys.forwardTo: [tileKeys]
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: groupRow.assetIds

                ListKeys {
                    id: tileKeys
                    list: tiles
                    onTicked: tile => page.selection.toggle(tile.assetId)
                }

                delegate: SelectableThumbnail {
                    required property string modelData
                    required property int index
                    objectName: "photoTile_" + groupRow.index + "_" + index
                    assetId: modelData
                    size: 120
                    isSelected: groupRow.chosen[index] === true
                    badge: index === 0 ? "Behalten" : ""
                    onTapped: page.selection.toggle(modelData)
                }
            }
        }
    }
}
