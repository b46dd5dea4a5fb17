import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Uninstall

// The selected application: its header, what the removal takes (the bundle and each leftover with
// a checkbox), the notes on rights and the App Store, the total and "Deinstallieren …". Without a
// selection, a hint. Its state is the page's.
Item {
    id: pane
    objectName: "uninstallDetail"

    // The page whose state the pane reads and writes.
    property var page: null
    readonly property var excluded: page ? page.excluded : []

    readonly property var app: page ? page.selectedApp : undefined
    readonly property string url: app !== undefined ? app.url : ""
    // The searched leftovers, undefined while the search has not delivered.
    readonly property var leftovers: url !== "" ? AppRemover.leftovers[url] : undefined
    readonly property bool loaded: leftovers !== undefined
    readonly property bool hasContainer: loaded && leftovers.some(item => item.isContainer)
    readonly property bool needsAdmin: loaded && leftovers.some(item => item.needsAdmin)
    // Looked up when another application is shown, and again every 2 s while it is shown.
    property bool running: false
    // Probed only when a container is among the leftovers.
    property bool fullDiskAccess: true
    readonly property bool showsFullDiskAccess: hasContainer && !fullDiskAccess
    function probeAccess() {
        if (hasContainer)
            fullDiskAccess = AppRemover.fullDiskAccess()
    }
    onHasContainerChanged: probeAccess()
    readonly property real total: {
        leftovers
        return app !== undefined ? UninstallPage.totalSize(url, excluded) : 0
    }

    readonly property alias uninstallButton: uninstallButton
    readonly property alias partsColumn: partsColumn

    // A search is asked for whenever the shown application has none; the service does not start a
    // second one while one runs.
    function ensureLeftovers() {
        if (app !== undefined && !loaded)
            AppRemover.startLoadingLeftovers(url)
    }
    // Later, not while the bindings that read the cache are being evaluated.
    onUrlChanged: {
        running = url !== "" && AppRemover.isRunning(url)
        Qt.callLater(ensureLeftovers)
    }
    onLoadedChanged: Qt.callLater(ensureLeftovers)

    // What can change without the pane knowing is asked again while it is shown: the application
    // may start or quit, access may be granted in System Settings.
    Timer {
        objectName: "recheckTimer"
        interval: 2000
        repeat: true
        running: pane.visible && pane.url !== ""
        onTriggered: {
            pane.running = AppRemover.isRunning(pane.url)
            if (pane.showsFullDiskAccess)
                pane.fullDiskAccess = AppRemover.fullDiskAccess()
        }
    }
    Component.onCompleted: {
        probeAccess()
        Qt.callLater(ensureLeftovers)
    }

    function setTicked(itemUrl, ticked) {
        const rest = excluded.filter(u => u !== itemUrl)
        page.excluded = ticked ? rest : rest.concat([itemUrl])
    }

    ColumnLayout {
        objectName: "noSelection"
        visible: pane.app === undefined
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 340)
        spacing: 12

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "hand.point.left"
            size: 34
            color: Theme.tertiaryLabel
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Wähle links ein Programm aus."
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
            color: Theme.secondaryLabel
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Tipp: Sortiere nach „Zuletzt benutzt“ – oben stehen dann Programme, die du lange nicht geöffnet hast."
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
        }
    }

    PageScroll {
        id: scroll
        objectName: "uninstallDetailScroll"
        visible: pane.app !== undefined
        anchors.fill: parent

        Card {
            objectName: "appHeaderCard"
            RowLayout {
                width: parent.width
                spacing: 16
                AppIcon {
                    url: pane.url
                    fallback: "gearshape.2"
                    size: 64
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        objectName: "detailName"
                        Layout.fillWidth: true
                        text: pane.app !== undefined ? pane.app.name : ""
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title2Size
                        font.weight: Font.DemiBold
                        color: Theme.label
                        elide: Text.ElideRight
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Badge {
                            objectName: "versionBadge"
                            visible: pane.app !== undefined && pane.app.version !== ""
                            text: visible ? "Version " + pane.app.version : ""
                            color: Theme.secondaryLabel
                        }
                        Badge {
                            objectName: "appStoreBadge"
                            visible: pane.app !== undefined && pane.app.fromAppStore
                            text: "App Store"
                            color: Theme.updates
                        }
                        Badge {
                            objectName: "appleBadge"
                            visible: pane.app !== undefined && pane.app.isFromApple
                            text: "Von Apple"
                            color: Theme.secondaryLabel
                        }
                        Badge {
                            objectName: "runningBadge"
                            visible: pane.running
                            text: "Läuft gerade"
                            color: Theme.orange
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: pane.app !== undefined ? UninstallPage.usedCaption(pane.app.lastUsed) : ""
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                        color: Theme.secondaryLabel
                    }
                }
            }
        }

        SectionTitle {
            text: "Wird entfernt"
        }

        Card {
            objectName: "partsCard"
            padding: 16
            ColumnLayout {
                id: partsColumn
                width: parent.width
                spacing: 12

                UninstallPartRow {
                    icon: "app"
                    place: "Programm"
                    url: pane.url
                    size: pane.app !== undefined ? pane.app.size : undefined
                }
                Repeater {
                    model: pane.loaded ? pane.leftovers : []
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: Theme.quaternaryLabel
                        }
                        UninstallPartRow {
                            icon: UninstallPage.symbolOf(modelData.place)
                            place: modelData.place
                            url: modelData.url
                            size: modelData.size
                            badge: UninstallPage.badgeOf(modelData)
                            note: modelData.byNameOnly ? "Nur am Namen erkannt – kann zu einem anderen Programm gehören" : ""
                            checkable: true
                            checked: pane.excluded.indexOf(modelData.url) < 0
                            onToggled: (ticked) => pane.setTicked(modelData.url, ticked)
                        }
                    }
                }
                Rectangle {
                    visible: pane.loaded && pane.leftovers.length === 0 || !pane.loaded
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.quaternaryLabel
                }
                Text {
                    objectName: "noLeftovers"
                    visible: pane.loaded && pane.leftovers.length === 0
                    Layout.fillWidth: true
                    text: "Keine Reste gefunden – das Programm räumt ordentlich hinter sich auf."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryLabel
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    objectName: "searchingLeftovers"
                    visible: !pane.loaded
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    ActivityIndicator {
                        running: parent.visible
                    }
                    Text {
                        text: "Reste werden gesucht …"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                        color: Theme.secondaryLabel
                    }
                }
            }
        }

        Card {
            objectName: "fullDiskAccessCard"
            visible: pane.showsFullDiskAccess
            RowLayout {
                width: parent.width
                spacing: 14
                IconTile {
                    Layout.alignment: Qt.AlignTop
                    symbol: "lock.shield"
                    color: Theme.orange
                    size: 36
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: "Für den App-Container braucht Clearnook Festplattenvollzugriff"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                        color: Theme.label
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "macOS schützt die Daten-Container von Apps. Schalte Clearnook unter Datenschutz & Sicherheit › Festplattenvollzugriff ein, starte Clearnook neu und deinstalliere dann. Ohne Zugriff bleibt nur der Container übrig."
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.calloutSize
                        color: Theme.secondaryLabel
                        wrapMode: Text.Wrap
                    }
                    BorderedButton {
                        objectName: "openFullDiskAccess"
                        text: "Festplattenvollzugriff öffnen …"
                        tint: Theme.label
                        onClicked: AppRemover.openFullDiskAccess()
                    }
                }
            }
        }

        NoteCard {
            objectName: "adminNote"
            visible: pane.needsAdmin
            symbol: "key"
            title: "Admin-Passwort"
            text: "Einige Reste liegen außerhalb deines Benutzerordners. Beim Deinstallieren fragt macOS einmal nach deinem Admin-Passwort."
            color: Theme.uninstall
        }

        NoteCard {
            objectName: "appStoreNote"
            visible: pane.app !== undefined && (pane.app.isFromApple || pane.app.fromAppStore)
            symbol: "arrow.down.app"
            title: "Jederzeit wieder da"
            text: "Programme aus dem App Store kannst du später kostenlos wieder laden – im App Store unter deinem Account bei „Gekauft“."
            color: Theme.updates
        }

        RowLayout {
            objectName: "uninstallBar"
            Layout.topMargin: 4
            width: scroll.sectionWidth
            DigitText {
                objectName: "totalText"
                text: "Zusammen: " + Format.byteText(pane.total)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Item {
                Layout.fillWidth: true
            }
            BorderedButton {
                id: uninstallButton
                objectName: "uninstallButton"
                symbol: "trash"
                controlSize: "large"
                text: "Deinstallieren …"
                prominent: true
                tint: Theme.red
                enabled: pane.loaded && !AppRemover.isRemoving
                onClicked: pane.page.confirming = true
            }
        }
        RowLayout {
            objectName: "quitWait"
            visible: AppRemover.quitWait !== ""
            spacing: 8
            ActivityIndicator {
                running: parent.visible
            }
            Text {
                objectName: "quitWaitText"
                text: AppRemover.quitWait
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
            }
        }
    }
}
