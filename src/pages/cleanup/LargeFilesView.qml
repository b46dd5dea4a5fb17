import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Cleanup

// The large-files page: searches the personal folders or the whole disk for big files, lets the
// user tick some and moves them to the Trash after a confirmation. Results, scope and floor live in
// the clean-up service; the page owns only its selection and the confirmation flag.
Rectangle {
    id: page
    objectName: "largeFilesView"

    // The sidebar destination this page belongs to.
    readonly property int destination: Destination.LargeFiles
    readonly property string title: "Große Dateien"
    property bool confirm: false

    // The ticked paths; rows read theirs through the list's role "chosen".
    readonly property RecordSelection selection: RecordSelection {
        models: [MacCleanupService.largeFiles]
        keyRole: "url"
        sizeRole: "size"
    }
    // Count and summed size of the ticked entries that are still listed.
    readonly property int selectedCount: selection.count
    readonly property real selectedSize: selection.size
    readonly property bool allSelected: selection.allChosen

    // The listed entries whose path is ticked, in the order of the list.
    function selectedItems() {
        return selection.chosenRecords
    }

    function search() {
        selection.clear()
        MacCleanupService.startLargeFileSearch()
    }

    function toggleAll() {
        if (allSelected)
            selection.clear()
        else
            selection.replace(selection.listedKeys())
    }

    function moveSelected() {
        MacCleanupService.moveToTrash(selectedItems())
        selection.clear()
    }

    // "scanning", "notSearched", "nothingFound" or "list".
    readonly property string resultState: MacCleanupService.isScanningFiles ? "scanning"
                                          : !MacCleanupService.hasScannedFiles ? "notSearched"
                                          : MacCleanupService.largeFiles.count === 0 ? "nothingFound" : "list"

    readonly property alias header: header
    readonly property alias scopePicker: scopePicker
    readonly property alias floorPicker: floorPicker
    readonly property alias selectAllButton: selectAllButton
    readonly property alias searchButton: searchButton
    readonly property alias list: list
    readonly property alias resultView: resultLoader.item
    readonly property alias trashBar: trashBar
    readonly property alias confirmDialog: confirmDialog
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    onConfirmChanged: confirm ? confirmDialog.open() : confirmDialog.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.LargeFiles)
            color: Theme.files
            value: MacCleanupService.hasScannedFiles ? Format.byteText(MacCleanupService.largeFilesSize) : "Große Dateien"
            caption: MacCleanupService.hasScannedFiles ? "in " + MacCleanupService.largeFiles.count + " Dateien" : ""
            explanation: MacCleanupService.largeFilesWholeDisk
                         ? "Sucht auf der ganzen Festplatte „Macintosh HD“. macOS, Systemdaten und die Programmdaten in der Library bleiben außen vor, Programme und Pakete werden übersprungen."
                         : "Sucht in Downloads, Schreibtisch, Dokumente, Filme und Musik. Programme und Pakete werden übersprungen."
            isBusy: MacCleanupService.isScanningFiles

            Picker {
                id: scopePicker
                objectName: "scopePicker"
                Accessible.name: "Wo"
                // The store edition searches the home folder only.
                visible: !Edition.isAppStore
                model: ["Meine Ordner", "Macintosh HD"]
                currentIndex: MacCleanupService.largeFilesWholeDisk ? 1 : 0
                onActivated: (index) => MacCleanupService.largeFilesWholeDisk = index === 1
            }

            SelectAllButton {
                id: selectAllButton
                objectName: "selectAllButton"
                visible: MacCleanupService.hasScannedFiles && MacCleanupService.largeFiles.count > 0
                allSelected: page.allSelected
                action: () => page.toggleAll()
            }

            Picker {
                id: floorPicker
                objectName: "floorPicker"
                Accessible.name: "Ab"
                readonly property var floors: [50, 100, 500, 1000]
                model: ["ab 50 MB", "ab 100 MB", "ab 500 MB", "ab 1 GB"]
                currentIndex: floors.indexOf(MacCleanupService.minimumMB)
                onActivated: (index) => MacCleanupService.minimumMB = floors[index]
            }

            BorderedButton {
                id: searchButton
                objectName: "searchButton"
                prominent: true
                text: MacCleanupService.hasScannedFiles ? "Erneut suchen" : "Suchen"
                enabled: !MacCleanupService.isScanningFiles
                onClicked: page.search()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.opacity(Theme.label, 0.1)
        }

        Item {
            id: resultArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "fileList"
                anchors.fill: parent
                visible: page.resultState === "list"
                clip: true
                topMargin: 6
                // The last rows stay reachable above the trash bar.
                bottomMargin: 6 + trashBar.inset
                boundsBehavior: Flickable.StopAtBounds
                model: MacCleanupService.largeFiles
                ScrollBar.vertical: ScrollBar {}
                activeFocusOnTab: true
                keyNavigationEnabled: true
                Keys.forwardTo: [fileKeys]

                ListKeys {
                    id: fileKeys
                    list: list
                    onTicked: row => row.toggle()
                }

                delegate: FileRow {
                    required property var record
                    required property int index
                    required property bool chosen
                    objectName: "fileRow_" + index
                    width: list.width
                    horizontalPadding: 24
                    item: record
                    selected: page.selection
                    isOn: chosen
                    showDate: true
                }

                add: Transition {
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250 }
                }
                remove: Transition {
                    NumberAnimation { property: "x"; to: list.width; duration: 450; easing.type: Easing.OutCubic }
                    NumberAnimation { property: "opacity"; to: 0; duration: 450; easing.type: Easing.OutCubic }
                }
                displaced: Transition {
                    NumberAnimation { property: "y"; duration: 450; easing.type: Easing.OutCubic }
                    // Rows caught in an interrupted transition end fully shown.
                    NumberAnimation { property: "opacity"; to: 1; duration: 150 }
                    NumberAnimation { property: "x"; to: 0; duration: 150 }
                }
            }

            Loader {
                id: resultLoader
                anchors { fill: parent; bottomMargin: trashBar.inset }
                active: page.resultState !== "list"
                sourceComponent: page.resultState === "scanning" ? scanningState
                                 : page.resultState === "notSearched" ? notSearchedState : nothingFoundState
            }

            Component {
                id: scanningState
                ScanningState {
                    objectName: "scanningState"
                    text: "Dateien werden gesucht …"
                    symbol: Destinations.icon(Destination.LargeFiles)
                    color: Theme.files
                }
            }
            Component {
                id: notSearchedState
                EmptyState {
                    objectName: "notSearchedState"
                    icon: "magnifyingglass"
                    text: "Klicke auf „Suchen“, um die größten Dateien in deinem Benutzerordner zu finden."
                }
            }
            Component {
                id: nothingFoundState
                EmptyState {
                    objectName: "nothingFoundState"
                    icon: "checkmark.seal"
                    text: "Keine Dateien über " + MacCleanupService.minimumMB + " MB gefunden."
                }
            }
        }
    }

    TrashBar {
        id: trashBar
        objectName: "trashBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        count: page.selectedCount
        totalSize: page.selectedSize
        action: () => page.confirm = true
    }

    ConfirmationDialog {
        id: confirmDialog
        objectName: "confirmMoveDialog"
        title: page.selectedCount + " Dateien in den Papierkorb legen?"
        message: "Zusammen " + Format.byteText(page.selectedSize)
                 + ". Du kannst sie aus dem Papierkorb zurückholen, solange er nicht geleert ist."
        actionText: "In den Papierkorb legen"
        destructive: true
        confirmButtonName: "confirmMoveButton"
        cancelButtonName: "cancelMoveButton"
        onAccepted: page.moveSelected()
        onClosed: page.confirm = false
    }

    CleanupMessageAlert {
        id: messageAlert
        page: Destination.LargeFiles
    }
}
