import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Disk

// The "Macintosh HD" page: what fills the start-up disk, as a list the user opens folder by folder
// from the measured roots and "System & Sonstiges". It only reads and reveals; nothing is deleted.
// The first visit measures; later visits show the service's last result.
Rectangle {
    id: page
    objectName: "diskView"

    // The sidebar destination this page belongs to.
    readonly property int destination: Destination.Disk
    readonly property string title: "Macintosh HD"

    // The opened folders, outermost first: {path, name} each. Empty: the top level.
    property var path: []
    readonly property bool atTop: path.length === 0
    readonly property string folder: atTop ? "" : path[path.length - 1].path

    // "measuring", "result" or "empty".
    readonly property string contentState: DiskService.isScanning ? "measuring"
                                           : DiskService.hasScanned ? "result" : "empty"

    function open(entryPath, name) {
        path = path.concat([{ path: entryPath, name: name }])
    }
    function keep(count) {
        path = path.slice(0, count)
    }
    function measure() {
        path = []
        DiskService.startScan()
    }

    // Each time the page comes on screen: one measurement when there is none and none is running.
    readonly property bool onScreen: visible && Window.window !== null
    property bool appeared: false
    function appear() {
        if (appeared)
            return
        appeared = true
        if (!DiskService.hasScanned && !DiskService.isScanning)
            DiskService.startScan()
    }
    onOnScreenChanged: onScreen ? appear() : appeared = false
    Component.onCompleted: if (onScreen) appear()

    readonly property alias header: header
    readonly property alias measureButton: measureButton
    readonly property alias list: list
    readonly property alias level: level

    color: Theme.groupedBackground

    DiskLevelModel {
        id: level
        folder: page.folder
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Disk)
            color: Theme.disk
            value: DiskService.hasScanned ? Format.byteText(DiskService.total - DiskService.used) + " frei" : "Macintosh HD"
            caption: DiskService.hasScanned ? "von " + Format.byteText(DiskService.total) : ""
            explanation: "Zeigt, was auf deiner Festplatte wie viel Platz belegt. Klicke auf einen Ordner, um hineinzuschauen. Hier wird nichts gelöscht."
            isBusy: DiskService.isScanning

            BorderedButton {
                id: measureButton
                objectName: "measureButton"
                prominent: true
                text: DiskService.hasScanned ? "Neu messen" : "Messen"
                enabled: !DiskService.isScanning
                onClicked: page.measure()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.opacity(Theme.label, 0.1)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: measuring
                objectName: "diskMeasuring"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: page.contentState === "measuring"
                spacing: 14

                IconTile {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: Destinations.icon(Destination.Disk)
                    color: Theme.disk
                    size: 64
                    isBusy: true
                }
                NumericText {
                    objectName: "diskProgress"
                    Layout.alignment: Qt.AlignHCenter
                    text: DiskService.progress
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.Bold
                    color: Theme.secondaryLabel
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: measuring.width
                    text: "Clearnook misst dafür alle Dateien – das dauert ein bis zwei Minuten."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.tertiaryLabel
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            EmptyState {
                anchors.fill: parent
                visible: page.contentState === "empty"
                icon: Destinations.icon(Destination.Disk)
                text: "Klicke auf „Messen“, um zu sehen, was auf Macintosh HD Platz belegt."
            }

            // Lazy: rows exist only for what is on screen, also in a folder of many thousands.
            ListView {
                id: list
                objectName: "diskList"
                anchors.fill: parent
                visible: page.contentState === "result"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                model: level
                activeFocusOnTab: true
                keyNavigationEnabled: true
                Keys.forwardTo: [levelKeys]

                // Return opens a folder, as a click does.
                ListKeys {
                    id: levelKeys
                    list: list
                    ticks: false
                    opens: true
                    onOpened: row => {
                        if (row.opens)
                            row.opened(row.path, row.name)
                    }
                }

                // The column: at most 980 wide, centred, 24 around it.
                readonly property real columnWidth: Math.max(0, Math.min(980, width - 48))
                readonly property real columnX: (width - columnWidth) / 2

                header: Item {
                    width: list.width
                    implicitHeight: headColumn.implicitHeight + 24 + 14

                    ColumnLayout {
                        id: headColumn
                        x: list.columnX
                        y: 24
                        width: list.columnWidth
                        spacing: 14

                        Flow {
                            id: breadcrumbs
                            objectName: "diskBreadcrumbs"
                            Layout.fillWidth: true
                            spacing: 6

                            DiskLink {
                                objectName: "crumbTop"
                                text: "Macintosh HD"
                                enabled: !page.atTop
                                onClicked: page.keep(0)
                            }
                            Repeater {
                                model: page.path
                                delegate: Row {
                                    required property var modelData
                                    required property int index
                                    spacing: 6
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "chevron.right"
                                        size: Theme.captionSize
                                        color: Theme.tertiaryLabel
                                    }
                                    DiskLink {
                                        objectName: "crumb_" + index
                                        text: modelData.name
                                        enabled: index < page.path.length - 1
                                        onClicked: page.keep(index + 1)
                                    }
                                }
                            }
                        }

                        NoteCard {
                            objectName: "diskNote"
                            Layout.fillWidth: true
                            visible: page.atTop && DiskService.biggestNote !== undefined
                            symbol: "exclamationmark.magnifyingglass"
                            color: Theme.disk
                            title: visible ? DiskService.biggestNote.title : ""
                            text: visible ? DiskService.biggestNote.text : ""
                        }

                        Rectangle {
                            objectName: "diskNothing"
                            Layout.fillWidth: true
                            visible: level.count === 0
                            implicitHeight: nothing.implicitHeight + 2 * 16
                            radius: 10
                            color: Theme.cardBackground
                            Text {
                                id: nothing
                                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
                                text: "Hier ist nichts Größeres."
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                color: Theme.secondaryLabel
                            }
                        }
                    }
                }

                delegate: DiskRow {
                    required property int index
                    required property var model
                    path: model.path
                    name: model.name
                    size: model.size
                    kind: model.kind
                    opens: model.opens
                    fraction: model.fraction
                    appBadge: model.appBadge
                    packageBadge: model.packageBadge
                    x: list.columnX
                    width: list.columnWidth
                    first: index === 0
                    last: index === list.count - 1
                    onOpened: (path, name) => page.open(path, name)
                }

                footer: Item {
                    width: list.width
                    implicitHeight: page.atTop ? captionText.implicitHeight + 14 + 24 : 24

                    Text {
                        id: captionText
                        objectName: "diskCaption"
                        x: list.columnX
                        y: 14
                        width: list.columnWidth
                        visible: page.atTop
                        text: DiskService.caption
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryLabel
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
