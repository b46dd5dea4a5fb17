import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Photos

// The page of „Fotos“: asks for access to the photo library, or says that it was refused, or
// shows the library's counts, the scan with its progress, four cards that lead to the review
// pages and a note on „Zuletzt gelöscht“. The service's failure text shows in "Hinweis", over
// whichever photo page is in front.
Rectangle {
    id: page
    objectName: "photosView"

    readonly property int destination: Destination.Photos
    readonly property string title: "Fotos"

    readonly property int status: PhotoLibraryService.status
    // "content", "refused" or "prompt".
    readonly property string pageState: status === 3 || status === 4 ? "content" : status !== 0 ? "refused" : "prompt"

    readonly property string photoCountText: Number(PhotoLibraryService.photoCount).toLocaleString(Qt.locale("de_DE"), "f", 0)
    readonly property string videoCountText: Number(PhotoLibraryService.videoCount).toLocaleString(Qt.locale("de_DE"), "f", 0)
    readonly property string scanTitle: PhotoLibraryService.isScanning ? "Fotos werden verglichen …"
                                        : PhotoLibraryService.hasScanned ? "Erneut durchsuchen" : "Mediathek durchsuchen"

    // The byte totals of the screenshot and video lists, summed from what the scan stored.
    function totalBytes(model, revision) {
        let sum = 0
        for (let row = 0; row < model.count; ++row)
            sum += model.get(row).bytes
        return sum
    }
    property int listsRevision: 0
    readonly property real screenshotBytes: totalBytes(PhotoLibraryService.screenshots, listsRevision)
    readonly property real videoBytes: totalBytes(PhotoLibraryService.largeVideos, listsRevision)

    readonly property alias prompt: prompt
    readonly property alias denied: denied
    readonly property alias content: content
    readonly property alias scanButton: scanButton
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    // Names for the end-to-end road, on parts of the shared views.
    Component.onCompleted: {
        prompt.button.objectName = "photosAccessButton"
        denied.button.objectName = "photosSettingsButton"
    }

    Connections {
        target: PhotoLibraryService
        function onScreenshotsChanged() { page.listsRevision++ }
        function onLargeVideosChanged() { page.listsRevision++ }
    }

    PermissionPrompt {
        id: prompt
        objectName: "photosPrompt"
        anchors.fill: parent
        visible: page.pageState === "prompt"
        icon: "photo.on.rectangle.angled"
        title: "Zugriff auf deine Fotos"
        text: "Damit Clearnook doppelte Fotos, Bildschirmfotos und große Videos finden kann, braucht es Zugriff auf deine Mediathek. Es wird nichts hochgeladen."
        buttonTitle: "Weiter"
        action: function () { PhotoLibraryService.startRequestingAccess() }
    }

    PermissionDenied {
        id: denied
        objectName: "photosDenied"
        anchors.fill: parent
        visible: page.pageState === "refused"
        what: "Fotos"
    }

    ScrollView {
        id: content
        objectName: "photosContent"
        anchors.fill: parent
        visible: page.pageState === "content"
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 56
        ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            implicitWidth: content.availableWidth
            implicitHeight: column.implicitHeight + 56

            ColumnLayout {
                id: column
                x: (content.availableWidth - width) / 2
                y: 28
                width: Math.max(0, Math.min(1100, content.availableWidth - 56))
                spacing: 20

                Card {
                    objectName: "photosHeader"
                    padding: 24

                    RowLayout {
                        width: parent.width
                        spacing: 18

                        IconTile {
                            objectName: "photosTile"
                            symbol: "photo.on.rectangle.angled"
                            color: Theme.photos
                            size: 56
                            isBusy: PhotoLibraryService.isScanning
                        }

                        ColumnLayout {
                            id: counts
                            Layout.fillWidth: true
                            spacing: 4

                            // One row when it fits, else the videos go below.
                            readonly property bool oneRow: countMetrics.advanceWidth + 8 + lineMetrics.advanceWidth
                                                           <= counts.width

                            TextMetrics {
                                id: countMetrics
                                text: page.photoCountText
                                font.family: Theme.fontFamily
                                font.pixelSize: 32
                                font.weight: Font.Bold
                            }
                            TextMetrics {
                                id: lineMetrics
                                text: "Fotos · " + page.videoCountText + " Videos"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.title3Size
                                font.weight: Font.Medium
                            }

                            // Filling, so that neither arrangement widens the column.
                            Row {
                                Layout.fillWidth: true
                                visible: counts.oneRow
                                spacing: 8
                                Text {
                                    objectName: "photoCount"
                                    anchors.baseline: oneRowVideos.baseline
                                    text: page.photoCountText
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 32
                                    font.weight: Font.Bold
                                    color: Theme.label
                                }
                                Text {
                                    id: oneRowVideos
                                    objectName: "photoCountLine"
                                    text: "Fotos · " + page.videoCountText + " Videos"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.title3Size
                                    font.weight: Font.Medium
                                    color: Theme.secondaryLabel
                                    maximumLineCount: 1
                                }
                            }
                            Column {
                                Layout.fillWidth: true
                                visible: !counts.oneRow
                                spacing: 2
                                Row {
                                    spacing: 8
                                    Text {
                                        objectName: "photoCount"
                                        anchors.baseline: twoRowsFotos.baseline
                                        text: page.photoCountText
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 32
                                        font.weight: Font.Bold
                                        color: Theme.label
                                    }
                                    Text {
                                        id: twoRowsFotos
                                        text: "Fotos"
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.title3Size
                                        font.weight: Font.Medium
                                        color: Theme.secondaryLabel
                                    }
                                }
                                Text {
                                    objectName: "videoCountLine"
                                    text: page.videoCountText + " Videos"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.title3Size
                                    font.weight: Font.Medium
                                    color: Theme.secondaryLabel
                                }
                            }
                            Text {
                                objectName: "photosSubtitle"
                                Layout.fillWidth: true
                                text: page.status === 4 ? "Du hast nur ausgewählte Fotos freigegeben. Clearnook sieht deshalb nur diese."
                                                        : "Clearnook vergleicht die Bilder direkt auf deinem Gerät."
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.calloutSize
                                color: Theme.secondaryLabel
                                wrapMode: Text.Wrap
                            }
                            ProgressBar {
                                id: progress
                                objectName: "photosProgress"
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                // Laid out at once, and kept while it fades out.
                                visible: PhotoLibraryService.isScanning || opacity > 0
                                opacity: PhotoLibraryService.isScanning ? 1 : 0
                                Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                                from: 0
                                to: 1
                                value: PhotoLibraryService.progress
                                background: Rectangle {
                                    implicitHeight: 6
                                    radius: 3
                                    color: Theme.opacity(Theme.label, 0.1)
                                }
                                contentItem: Item {
                                    implicitHeight: 6
                                    Rectangle {
                                        width: progress.visualPosition * parent.width
                                        height: parent.height
                                        radius: 3
                                        color: Theme.accent
                                    }
                                }
                            }
                        }
                    }
                }

                BorderedButton {
                    id: scanButton
                    objectName: "photosScanButton"
                    Layout.fillWidth: true
                    prominent: true
                    controlSize: "large"
                    topPadding: 6
                    bottomPadding: 6
                    font.pixelSize: Theme.headlineSize
                    symbol: "sparkle.magnifyingglass"
                    text: page.scanTitle
                    enabled: !PhotoLibraryService.isScanning
                    onClicked: PhotoLibraryService.startScan()
                }

                SectionTitle {
                    objectName: "photosFound"
                    visible: PhotoLibraryService.hasScanned || opacity > 0
                    opacity: PhotoLibraryService.hasScanned ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                    text: "Gefunden"
                }

                GridLayout {
                    id: cards
                    objectName: "photosCards"
                    Layout.fillWidth: true
                    visible: PhotoLibraryService.hasScanned || opacity > 0
                    // The found cards come in and go scaling from 0.98 while they fade, with the
                    // spring of the page's other changes; laid out at once, so that they are where
                    // they show.
                    opacity: PhotoLibraryService.hasScanned ? 1 : 0
                    scale: PhotoLibraryService.hasScanned ? 1 : 0.98
                    Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                    Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                    // As many columns of at least 220 points as fit, 16 apart.
                    columns: Math.max(1, Math.floor((column.width + 16) / (220 + 16)))
                    columnSpacing: 16
                    rowSpacing: 16

                    StatCard {
                        id: duplicatesCard
                        objectName: "duplicatesCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 220
                        symbol: "square.on.square"
                        color: Theme.accent
                        title: "Duplikate"
                        value: String(PhotoLibraryService.duplicateGroups.count)
                        detail: "Gruppen mit gleichen Fotos"
                        iconTarget: IconTarget { link: duplicatesPage }
                        NavigationLink { objectName: "duplicatesLink"; text: "Ansehen"; destination: duplicatesPage }
                    }
                    StatCard {
                        id: similarCard
                        objectName: "similarCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 220
                        symbol: "square.stack.3d.down.right"
                        color: Theme.contacts
                        title: "Ähnliche Fotos"
                        value: String(PhotoLibraryService.similarGroups.count)
                        detail: "Gruppen mit fast gleichen Fotos"
                        iconTarget: IconTarget { link: similarPage }
                        NavigationLink { objectName: "similarLink"; text: "Ansehen"; destination: similarPage }
                    }
                    StatCard {
                        id: screenshotsCard
                        objectName: "screenshotsCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 220
                        symbol: "camera.viewfinder"
                        color: Theme.photos
                        title: "Bildschirmfotos"
                        value: Format.byteText(page.screenshotBytes)
                        detail: PhotoLibraryService.screenshots.count + " Bildschirmfotos"
                        iconTarget: IconTarget { link: screenshotsPage }
                        NavigationLink { objectName: "screenshotsLink"; text: "Ansehen"; destination: screenshotsPage }
                    }
                    StatCard {
                        id: videosCard
                        objectName: "videosCard"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 220
                        symbol: "film.stack"
                        color: Theme.videos
                        title: "Videos"
                        value: Format.byteText(page.videoBytes)
                        detail: PhotoLibraryService.largeVideos.count + " Videos, größte zuerst"
                        iconTarget: IconTarget { link: videosPage }
                        NavigationLink { objectName: "videosLink"; text: "Ansehen"; destination: videosPage }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "info.circle"
                        size: Theme.footnoteSize
                        color: Theme.secondaryLabel
                    }
                    Text {
                        objectName: "photosNote"
                        Layout.fillWidth: true
                        text: "Gelöschte Fotos liegen 30 Tage in „Zuletzt gelöscht“ in der Fotos-App. Erst wenn du sie dort löschst, wird der Platz frei."
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondaryLabel
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Component {
        id: duplicatesPage
        GroupsView { title: "Duplikate"; kind: "duplicate" }
    }
    Component {
        id: similarPage
        GroupsView { title: "Ähnliche Fotos"; kind: "similar" }
    }
    Component {
        id: screenshotsPage
        ScreenshotsView {}
    }
    Component {
        id: videosPage
        VideosView {}
    }

    // Attached in every state; the overlay shows it over whichever photo page is in front.
    MessageAlert {
        id: messageAlert
        objectName: "photosAlert"
        serviceMessage: PhotoLibraryService.lastError
        onDismissed: PhotoLibraryService.lastError = undefined
    }
}
