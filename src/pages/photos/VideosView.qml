import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Photos

// Every video of the last scan, largest first: a row each with its thumbnail to play it in a
// sheet, and the mark for deletion. The marked ones are deleted through the library, which asks
// itself.
PhotoSelectionPage {
    id: page
    objectName: "videosView"

    title: "Große Videos"
    readonly property var items: PhotoLibraryService.largeVideos
    model: items
    keyRole: "id"
    emptyText: "Keine Videos gefunden."
    // The entry shown in the preview sheet, or null.
    property var playing: null

    readonly property alias list: list
    readonly property alias preview: preview

    // "m:ss Min." of whole seconds, rounded half away from zero; minutes are not capped.
    function durationText(seconds) {
        const s = Math.round(Math.max(0, seconds))
        const rest = s % 60
        return Math.floor(s / 60) + ":" + (rest < 10 ? "0" : "") + rest + " Min."
    }
    function hasDate(date) {
        return date !== undefined && date !== null
    }

    onPlayingChanged: playing ? preview.open() : preview.close()

    ListView {
        id: list
        objectName: "videoList"
        anchors.fill: parent
        clip: true
        model: page.items
        topMargin: 8
        remove: SpringRemove {}
        displaced: SpringClose {}
        bottomMargin: 8 + page.deleteBar.barHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        activeFocusOnTab: true
        keyNavigationEnabled: true
        Keys.forwardTo: [videoKeys]

        // Space ticks the video, Return plays it, as the clicks on its mark and its picture do.
        ListKeys {
            id: videoKeys
            list: list
            opens: true
            onTicked: row => page.selection.toggle(row.id)
            onOpened: row => page.playing = row.record
        }

        delegate: Item {
            id: row
            required property int index
            required property var record
            required property string id
            required property double bytes
            required property double duration
            required property var creationDate
            required property bool chosen
            readonly property bool marked: chosen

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

    VideoPreview {
        id: preview
        item: page.playing
        isSelected: page.playing !== null && page.selectedIds.includes(page.playing.id)
        onToggled: if (page.playing) page.selection.toggle(page.playing.id)
        onClosed: page.playing = null
    }
}
