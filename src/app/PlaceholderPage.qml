import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Cleanup
import Clearnook.Pages

// A page whose own view is not built yet: its header in the page's symbol and colour. Until the
// overview is built, its stand-in links to the pages that are, through stat cards whose icon and
// "Ansehen" open the page in the navigation stack.
Rectangle {
    id: placeholder

    property int destination: Destination.Overview

    color: Theme.groupedBackground

    ColumnLayout {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 0

        PageHeader {
            id: header
            symbol: Destinations.icon(placeholder.destination)
            color: Destinations.colors[placeholder.destination]
            value: Destinations.title(placeholder.destination)
        }

        RowLayout {
            visible: placeholder.destination === Destination.Overview
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.maximumWidth: 2 * 280 + 16 + 48
            spacing: 16

            StatCard {
                objectName: "largeFilesCard"
                Layout.preferredWidth: 280
                iconTarget: IconTarget { link: largeFilesPage }
                symbol: Destinations.icon(Destination.LargeFiles)
                color: Theme.files
                title: "Große Dateien"
                value: MacCleanupService.hasScannedFiles ? Format.byteText(MacCleanupService.largeFilesSize) : "–"
                detail: MacCleanupService.hasScannedFiles ? "in " + MacCleanupService.largeFiles.count + " Dateien"
                                                          : "Noch nicht gesucht"
                NavigationLink { objectName: "largeFilesLink"; text: "Ansehen"; destination: largeFilesPage }
            }
            StatCard {
                objectName: "trashCard"
                Layout.preferredWidth: 280
                iconTarget: IconTarget { link: trashPage }
                symbol: Destinations.icon(Destination.Trash)
                color: Theme.trash
                title: "Papierkorb"
                value: MacCleanupService.trashSize !== undefined && MacCleanupService.trashSize !== null
                       ? Format.byteText(MacCleanupService.trashSize) : "–"
                detail: "Was im Papierkorb liegt, belegt weiter Speicher."
                NavigationLink { objectName: "trashLink"; text: "Ansehen"; destination: trashPage }
            }
        }
    }

    Component {
        id: largeFilesPage
        RequiresHomeAccess {
            icon: Destinations.icon(Destination.LargeFiles)
            color: Theme.files
            content: Component { LargeFilesView {} }
        }
    }
    Component {
        id: trashPage
        TrashView {}
    }
}
