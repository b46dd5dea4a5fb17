import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Photos

// Every video of the last scan, largest first: a row each with its thumbnail to play it in a
// sheet, and the mark for deletion. The marked ones are deleted through the library, which asks
// itself.
Rectangle {
    id: page
    objectName: "videosView"

    readonly property string title: "Große Videos"
    readonly property var items: PhotoLibraryService.largeVideos
    readonly property IdSelection selection: IdSelection {}
    // The entry shown in the preview sheet, or null.
    property var playing: null
    property var tickets: []
    property int itemsRevision: 0

    readonly property alias list: list
    readonly property alias bar: pageBar
    readonly property alias deleteBar: deleteBar
    readonly property alias emptyState: emptyState
    readonly property alias preview: preview

    // Ids and summed size of the marked videos that are listed, in the list's order.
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

    // "m:ss Min." of whole seconds, rounded half away from zero; minutes are not capped.
    function durationText(seconds) {
        const s = Math.round(Math.max(0, seconds))
        const rest = s % 60
        return Math.floor(s / 60) + ":" + (rest < 10 ? "0" : "") + rest + " Min."
    }
    function hasDate(date) {
        return date !== undefined && date !== null
    }

    function allIds() {
        const ids = []
        for (let row = 0; row < items.count; ++row)
            ids.push(items.get(row).id)
        return ids
    }

    color: Theme.groupedBackground

    onPlayingChanged: playing ? preview.open() : preview.close()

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
        text: "Keine Videos gefunden."
    }

    ListView {
        id: list
        objectName: "videoList"
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom }
        visible: page.items.count > 0
        clip: true
        model: page.items
        topMargin: 8
        remove: SpringRemove {}
        displaced: SpringClose {}
        bottomMargin: 8 + 80
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Item {
            id: row
            required property int index
            required property var record
            required property string id
            required property double bytes
            required property double duration
            required property var creationDate
            readonly property bool marked: { const seen = page.selection.revision; return page.selection.has(id) }

            objectName: "videoRow_" + index
            width: list.width
            height: 64 + 12

            RowLayout {
                anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 6; bottomMargin: 6 }
                spacing: 12

                Item {
                    objectName: "playButton"
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    Accessible.role: Accessible.Button
                    Accessible.name: "Video abspielen"

                    Thumbnail {
                        anchors.fill: parent
                        assetId: row.id
                        video: true
                        radius: 8
                        placeholderColor: Theme.placeholder
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "play.circle.fill"
                        size: Theme.title1Size
                        color: "white"
                        secondaryColor: Qt.rgba(0, 0, 0, 0.45)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.playing = row.record
                    }
                }

                Item {
                    objectName: "selectButton"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    RowLayout {
                        anchors.fill: parent
                        spacing: 12

                        ColumnLayout {
                            spacing: 4
                            Text {
                                objectName: "videoBytes"
                                text: Format.byteText(row.bytes)
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.headlineSize
                                font.weight: Font.DemiBold
                                color: Theme.label
                            }
                            Text {
                                objectName: "videoDetail"
                                text: page.durationText(row.duration)
                                      + (page.hasDate(row.creationDate) ? " · " + Format.abbreviated(row.creationDate) : "")
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryLabel
                            }
                        }
                        Item { Layout.fillWidth: true }
                        SymbolIcon {
                            objectName: "videoMark"
                            name: row.marked ? "checkmark.circle.fill" : "circle"
                            size: Theme.title2Size
                            color: row.marked ? Theme.accent : Theme.secondaryLabel
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.selection.toggle(row.id)
                    }
                }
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

    VideoPreview {
        id: preview
        item: page.playing
        isSelected: { const seen = page.selection.revision; return page.playing !== null && page.selection.has(page.playing.id) }
        onToggled: if (page.playing) page.selection.toggle(page.playing.id)
        onClosed: page.playing = null
    }
}
