import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Cleanup
import Clearnook.Contacts
import Clearnook.Disk
import Clearnook.Photos
import Clearnook.System
import Clearnook.Watch

// "Übersicht": how full the disk is and what the program has found so far in every area, each
// card leading to its page. Each time the page is shown it reads the storage figures again and
// starts the first scans its cards need; it deletes nothing and asks nothing.
Rectangle {
    id: page
    objectName: "overviewView"

    readonly property int destination: Destination.Overview
    readonly property string title: "Übersicht"

    // The edition whose cards are shown: the built one; tests show the other.
    property bool storeEdition: Edition.isAppStore

    readonly property alias figures: figures
    readonly property alias cleanupGrid: cleanupGrid
    readonly property alias protectionGrid: protectionGrid

    // A card whose value, caption, button and busy mark the watcher's figures work out.
    component FigureCard: OverviewCard {
        readonly property var shown: WatchFigures.cards[objectName]
        value: shown.value
        detail: shown.detail
        isBusy: shown.isBusy
        buttonText: shown.buttonText
    }

    color: Theme.groupedBackground

    OverviewFigures {
        id: figures
    }

    // The refresh: when the page is made, whenever its window is shown again, and on Ctrl+R or F5.
    // It outlives the page; only its storage figures come back here.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) refresh()
    Component.onCompleted: if (onScreen) refresh()
    function refresh() {
        OverviewRefresh.start()
    }
    Connections {
        target: OverviewRefresh
        function onStorageRead(total, available) {
            figures.total = total
            figures.available = available
        }
    }
    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        enabled: page.onScreen
        onActivated: page.refresh()
    }

    PageScroll {
        id: scroll
        objectName: "overviewScroll"
        anchors.fill: parent
        maximumWidth: 1100
        pagePadding: 28
        sectionSpacing: 20

        RowLayout {
            objectName: "overviewHeader"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 14
            AppGlyph {
                size: 46
            }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "Clearnook"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.title1Size
                    font.weight: Font.Bold
                    color: Theme.label
                }
                Text {
                    text: "Platz schaffen auf deinem " + Platform.deviceName
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadlineSize
                    color: Theme.secondaryLabel
                }
                TesterBadge {}
            }
            Item { Layout.fillWidth: true }
        }

        Card {
            id: hero
            objectName: "storageHero"
            Layout.fillWidth: true
            padding: 24

            // Side by side where both fit, else the ring above the details.
            readonly property bool sideBySide: width - 2 * padding >= 200 + 36 + 280

            GridLayout {
                width: parent.width
                columns: hero.sideBySide ? 2 : 1
                columnSpacing: 36
                rowSpacing: 24

                StorageRing {
                    id: ring
                    objectName: "storageRing"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: hero.sideBySide ? 200 : 190
                    Layout.preferredHeight: hero.sideBySide ? 200 : 190
                    fraction: figures.usedFraction
                    centerValue: Format.byteText(figures.available)
                    centerCaption: "frei"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 280
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        NumericText {
                            objectName: "usedLine"
                            Layout.fillWidth: true
                            text: Format.byteText(figures.used) + " von " + Format.byteText(figures.total) + " belegt"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.title3Size
                            font.weight: Font.DemiBold
                            color: Theme.label
                        }
                        Text {
                            objectName: "storageHint"
                            Layout.fillWidth: true
                            text: figures.hint
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.calloutSize
                            color: Theme.secondaryLabel
                            wrapMode: Text.Wrap
                        }
                    }
                    CategoryBar {
                        objectName: "categoryBar"
                        segments: figures.segments
                        total: figures.total
                    }
                }
            }
        }

        Loader {
            objectName: "fullScanSlot"
            Layout.fillWidth: true
            active: !page.storeEdition
            visible: active
            sourceComponent: FullScanCard {}
        }

        SectionTitle {
            text: "Aufräumen"
        }
        GridLayout {
            id: cleanupGrid
            objectName: "cleanupCards"
            Layout.fillWidth: true
            columns: Math.max(1, Math.floor((parent.width + 16) / (230 + 16)))
            columnSpacing: 16
            rowSpacing: 16

            FigureCard {
                objectName: "diskCard"
                target: Destination.Disk
                color: Theme.disk
                title: "Macintosh HD"
            }
            FigureCard {
                objectName: "cachesCard"
                visible: Edition.isAvailable(Destination.Caches)
                target: Destination.Caches
                color: Theme.caches
                title: "Caches & Protokolle"
                prominent: true
            }
            FigureCard {
                objectName: "largeFilesCard"
                target: Destination.LargeFiles
                color: Theme.files
                title: "Große Dateien"
            }
            FigureCard {
                objectName: "trashCard"
                visible: Edition.isAvailable(Destination.Trash)
                target: Destination.Trash
                color: Theme.trash
                title: "Papierkorb"
            }
            FigureCard {
                objectName: "photosCard"
                target: Destination.Photos
                color: Theme.photos
                title: "Fotos"
            }
            FigureCard {
                objectName: "contactsCard"
                target: Destination.Contacts
                color: Theme.contacts
                title: "Kontakte"
            }
        }

        SectionTitle {
            visible: !page.storeEdition
            text: "Schutz & Tempo"
        }
        GridLayout {
            id: protectionGrid
            objectName: "protectionCards"
            visible: !page.storeEdition
            Layout.fillWidth: true
            columns: Math.max(1, Math.floor((parent.width + 16) / (230 + 16)))
            columnSpacing: 16
            rowSpacing: 16

            FigureCard {
                objectName: "securityCard"
                target: Destination.Security
                color: Theme.security
                title: "Schutz von macOS"
            }
            FigureCard {
                objectName: "memoryCard"
                target: Destination.Speed
                color: Theme.speed
                title: "Arbeitsspeicher"
            }
            FigureCard {
                objectName: "updatesCard"
                target: Destination.Updates
                color: Theme.updates
                title: "Updates"
            }
        }

        SectionTitle {
            text: "Gut zu wissen"
        }
        Card {
            objectName: "tipsCard"
            Layout.fillWidth: true

            ColumnLayout {
                width: parent.width
                spacing: 12
                Repeater {
                    model: [
                        { symbol: "checkmark.shield", text: "Clearnook löscht nichts ohne Rückfrage. Alles landet zuerst im Papierkorb." },
                        { symbol: "arrow.uturn.backward", text: "Aus dem Papierkorb kannst du alles zurückholen – bis du ihn leerst." },
                        { symbol: "gearshape", text: "Systemeinstellungen › Allgemein › Speicher zeigt weitere Empfehlungen von macOS." },
                        { symbol: "photo.badge.checkmark", text: "Nach dem Aufräumen in Fotos „Zuletzt gelöscht“ leeren – erst dann ist der Platz frei." }
                    ]
                    RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12
                        SymbolIcon {
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 22
                            name: modelData.symbol
                            color: Theme.accent
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.calloutSize
                            color: Theme.label
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
