import QtQuick
import QtQuick.Layouts
import QtMultimedia
import Clearnook.Ui
import Clearnook.Photos

// The sheet that plays one video: its size and date, the player on black (or what keeps it from
// loading), and the button that marks or unmarks it on the page. Playback starts once loaded and
// stops when the sheet closes. No sound device is asked for.
DialogFrame {
    id: sheet
    objectName: "videoPreview"

    // The page's entry (id, bytes, creationDate), or null.
    property var item: null
    property bool isSelected: false

    signal toggled()

    readonly property alias loader: loader
    // The player, made once the video has loaded; null before.
    readonly property var player: playerLoader.item ? playerLoader.item.player : null
    readonly property alias markButton: markButton

    // The player's full-screen toggle: the sheet fills the window.
    property bool fullScreen: false

    width: fullScreen && parent ? parent.width : Math.max(640, Math.min(parent ? parent.width - 80 : 640, 900))
    height: fullScreen && parent ? parent.height : Math.max(500, Math.min(parent ? parent.height - 80 : 500, 640))
    padding: 0
    topPadding: 0
    returnAccepts: false

    onClosed: {
        if (player)
            player.pause()
        fullScreen = false
    }

    VideoLoader {
        id: loader
        objectName: "videoLoader"
        assetId: sheet.opened && sheet.item ? sheet.item.id : ""
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "previewBytes"
                    text: sheet.item ? Format.byteText(sheet.item.bytes) : ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                Text {
                    objectName: "previewDate"
                    visible: sheet.item !== null && sheet.item.creationDate !== undefined && sheet.item.creationDate !== null
                    text: visible ? Format.longWithTime(sheet.item.creationDate) : ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryLabel
                }
            }
            Item { Layout.fillWidth: true }
            BorderedButton {
                objectName: "previewDone"
                text: "Fertig"
                tint: Theme.label
                onClicked: sheet.reject()
            }
        }

        Rectangle {
            objectName: "playerArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "black"

            // No audio output: a missing sound device must not stop playback.
            Loader {
                id: playerLoader
                anchors.fill: parent
                active: loader.source !== ""
                sourceComponent: Item {
                    id: screen
                    readonly property alias player: player
                    // The software renderer draws no video node: there the frames are painted.
                    readonly property bool painted: GraphicsInfo.api === GraphicsInfo.Software

                    MediaPlayer {
                        id: player
                        source: loader.source
                        videoOutput: screen.painted ? frames.videoSink : output
                        Component.onCompleted: play()
                    }
                    // The one shown is named the player's output.
                    VideoOutput {
                        id: output
                        objectName: screen.painted ? "videoNode" : "videoOutput"
                        anchors.fill: parent
                        visible: !screen.painted
                    }
                    VideoFrame {
                        id: frames
                        objectName: screen.painted ? "videoOutput" : "videoFrame"
                        anchors.fill: parent
                        visible: screen.painted
                    }
                    HoverHandler {
                        id: hover
                    }
                    // Floating controls: play or pause, and full screen; shown under the pointer
                    // and while paused.
                    Rectangle {
                        objectName: "playerControls"
                        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
                        visible: hover.hovered || player.playbackState !== MediaPlayer.PlayingState
                        width: controls.implicitWidth + 24
                        height: controls.implicitHeight + 12
                        radius: height / 2
                        color: Qt.rgba(0, 0, 0, 0.55)

                        Row {
                            id: controls
                            anchors.centerIn: parent
                            spacing: 16

                            SymbolIcon {
                                objectName: "playPauseButton"
                                name: player.playbackState === MediaPlayer.PlayingState ? "pause" : "play"
                                size: Theme.title2Size
                                color: "white"
                                Accessible.role: Accessible.Button
                                Accessible.name: player.playbackState === MediaPlayer.PlayingState ? "Pause" : "Abspielen"
                                TapHandler {
                                    onTapped: player.playbackState === MediaPlayer.PlayingState ? player.pause() : player.play()
                                }
                            }
                            SymbolIcon {
                                objectName: "fullScreenButton"
                                name: sheet.fullScreen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                                size: Theme.title2Size
                                color: "white"
                                Accessible.role: Accessible.Button
                                Accessible.name: "Vollbild"
                                TapHandler {
                                    onTapped: sheet.fullScreen = !sheet.fullScreen
                                }
                            }
                        }
                    }
                }
            }
            Row {
                objectName: "previewFailed"
                anchors.centerIn: parent
                visible: loader.failed
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle"
                    color: "white"
                }
                Text {
                    objectName: "previewFailedText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Das Video lässt sich gerade nicht laden."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    color: "white"
                }
            }
            Column {
                objectName: "previewLoading"
                anchors.centerIn: parent
                visible: loader.loading
                spacing: 10
                ActivityIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                    color: "white"
                }
                Text {
                    text: "Video wird geladen …"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
        }

        BorderedButton {
            id: markButton
            objectName: "previewMark"
            Layout.fillWidth: true
            Layout.margins: 16
            prominent: true
            controlSize: "large"
            topPadding: 6
            bottomPadding: 6
            font.pixelSize: Theme.headlineSize
            tint: sheet.isSelected ? Theme.gray : Theme.red
            symbol: sheet.isSelected ? "arrow.uturn.backward" : "trash"
            text: sheet.isSelected ? "Nicht löschen" : "Zum Löschen auswählen"
            onClicked: sheet.toggled()
        }
    }
}
