import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Disk

// The "Doppelte Dateien" page: the search's scope, floor and extra folders, the groups of equal
// files and folders as cards with a check box per copy, and the move of the chosen copies to the
// Trash. One copy of every content always stays; the page warns where all are chosen. Results and
// settings belong to the finder; the page owns its tab, its selection and the confirmation flag.
Rectangle {
    id: page
    objectName: "duplicatesView"

    // The sidebar destination this page belongs to.
    readonly property int destination: Destination.Duplicates
    readonly property string title: "Doppelte Dateien"

    // 0: files, 1: folders.
    property int tab: 0
    property bool confirm: false
    // A search started here sets the tab when it ends.
    property bool searchedHere: false

    readonly property alias selection: selection
    readonly property alias rows: rows
    readonly property alias list: list
    readonly property alias searchButton: searchButton
    readonly property alias confirmDialog: confirmDialog

    // "scanning", "notSearched", "nothingFound" or "results".
    readonly property string contentState: DuplicateFinder.isScanning ? "scanning"
                                           : !DuplicateFinder.hasScanned ? "notSearched"
                                           : DuplicateFinder.fileGroupCount === 0 && DuplicateFinder.folderGroupCount === 0
                                             ? "nothingFound" : "results"
    readonly property int tabGroupCount: tab === 1 ? DuplicateFinder.folderGroupCount : DuplicateFinder.fileGroupCount

    function search() {
        selection.clear()
        searchedHere = true
        DuplicateFinder.startScan()
    }
    function toggleAll() {
        if (selection.isEmpty)
            selection.selectCopies(tab === 1)
        else
            selection.clear()
    }
    // The copies are read again before they move, which takes a while for large ones: the page
    // shows that it works and reports when the finder is done.
    function moveChosen() {
        selection.moveToTrash()
    }

    color: Theme.groupedBackground
    onConfirmChanged: confirm ? confirmDialog.open() : confirmDialog.close()

    DuplicateSelection {
        id: selection
        models: [rows]
    }
    DuplicateRows {
        id: rows
        folders: page.tab === 1
    }

    Connections {
        target: DuplicateFinder
        function onTrashFinished(freed) {
            if (DuplicateFinder.message === "")
                DuplicateFinder.message = Format.byteText(freed)
                        + " liegen jetzt im Papierkorb. Frei wird der Platz, sobald du ihn leerst."
        }
        function onIsScanningChanged() {
            if (DuplicateFinder.isScanning || !page.searchedHere)
                return
            page.searchedHere = false
            page.tab = DuplicateFinder.fileGroupCount === 0 && DuplicateFinder.folderGroupCount > 0 ? 1 : 0
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Duplicates)
            color: Theme.duplicates
            value: DuplicateFinder.hasScanned ? Format.byteText(DuplicateFinder.wasted) : "Doppelte Dateien"
            caption: DuplicateFinder.hasScanned ? "doppelt belegt" : ""
            explanation: DuplicateFinder.wholeDisk
                         ? "Findet Dateien und Ordner, die Byte für Byte gleich sind – auf der ganzen Festplatte „Macintosh HD“. macOS und die Programmdaten in der Library bleiben außen vor."
                         : "Findet Dateien und Ordner, die Byte für Byte gleich sind – egal wie sie heißen. Gesucht wird in Schreibtisch, Dokumente, Downloads, Bilder, Filme und Musik."
            isBusy: DuplicateFinder.isScanning

            Picker {
                objectName: "scopePicker"
                Accessible.name: "Wo"
                enabled: !DuplicateFinder.isScanning && !DuplicateFinder.isTrashing
                model: ["Meine Ordner", "Macintosh HD"]
                currentIndex: DuplicateFinder.wholeDisk ? 1 : 0
                onActivated: (index) => DuplicateFinder.wholeDisk = index === 1
            }
            Picker {
                objectName: "floorPicker"
                Accessible.name: "Ab"
                readonly property var floors: [100, 1024, 10240, 102400]
                enabled: !DuplicateFinder.isScanning && !DuplicateFinder.isTrashing
                model: ["ab 100 KB", "ab 1 MB", "ab 10 MB", "ab 100 MB"]
                currentIndex: floors.indexOf(DuplicateFinder.minimumKB)
                onActivated: (index) => DuplicateFinder.minimumKB = floors[index]
            }
            BorderedButton {
                objectName: "addFolderButton"
                text: "Ordner"
                symbol: "plus"
                enabled: !DuplicateFinder.isScanning && !DuplicateFinder.isTrashing
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: "Weitere Ordner durchsuchen, z. B. ein externes Laufwerk"
                onClicked: DuplicateFinder.addFolder()
            }
            BorderedButton {
                id: searchButton
                objectName: "searchButton"
                prominent: true
                text: DuplicateFinder.hasScanned ? "Erneut suchen" : "Suchen"
                enabled: !DuplicateFinder.isScanning && !DuplicateFinder.isTrashing
                onClicked: page.search()
            }
        }

        RowLayout {
            objectName: "extraFolders"
            visible: DuplicateFinder.extraFolders.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 10
            spacing: 8

            Text {
                text: "Zusätzlich:"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
            }
            Repeater {
                model: DuplicateFinder.extraFolders
                delegate: Rectangle {
                    required property string modelData
                    objectName: "extraFolder_" + chipName.text
                    implicitWidth: chip.implicitWidth + 16
                    implicitHeight: chip.implicitHeight + 6
                    radius: height / 2
                    color: Theme.opacity(Theme.duplicates, 0.12)
                    RowLayout {
                        id: chip
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolIcon { name: "folder"; size: Theme.calloutSize; color: Theme.label }
                        Text {
                            id: chipName
                            text: DuplicateFinder.displayName(modelData)
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.calloutSize
                            color: Theme.label
                        }
                        ToolButton {
                            objectName: "removeButton"
                            implicitWidth: 18
                            implicitHeight: 18
                            flat: true
                            background: Item {}
                            ToolTip.visible: hovered
                            ToolTip.text: "Wieder entfernen"
                            contentItem: SymbolIcon { name: "xmark.circle.fill"; size: Theme.calloutSize; color: Theme.secondaryLabel }
                            onClicked: DuplicateFinder.removeFolder(modelData)
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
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
                objectName: "searchingState"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: page.contentState === "scanning"
                spacing: 14
                IconTile {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: Destinations.icon(Destination.Duplicates)
                    color: Theme.duplicates
                    size: 64
                    isBusy: true
                }
                NumericText {
                    objectName: "searchProgress"
                    Layout.alignment: Qt.AlignHCenter
                    text: DuplicateFinder.progress
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.Bold
                    color: Theme.secondaryLabel
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width
                    text: "Große Ordner brauchen ein paar Minuten – Clearnook liest dafür jede mögliche Kopie ganz durch."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.tertiaryLabel
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            EmptyState {
                objectName: "notSearchedState"
                anchors.fill: parent
                visible: page.contentState === "notSearched"
                icon: "doc.on.doc"
                text: "Klicke auf „Suchen“, um doppelte Dateien und Ordner zu finden. Es wird nichts gelöscht, bevor du es bestätigst."
            }
            EmptyState {
                objectName: "nothingFoundState"
                anchors.fill: parent
                visible: page.contentState === "nothingFound"
                icon: "checkmark.seal"
                text: "Keine Doppelten gefunden. Alles einzigartig!"
            }

            ColumnLayout {
                anchors.fill: parent
                visible: page.contentState === "results"
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 24
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 0

                    Repeater {
                        model: [["filesTab", "Dateien (" + DuplicateFinder.fileGroupCount + ")"],
                                ["foldersTab", "Ordner (" + DuplicateFinder.folderGroupCount + ")"]]
                        delegate: Rectangle {
                            id: segment
                            required property var modelData
                            required property int index
                            objectName: modelData[0]
                            readonly property string text: modelData[1]
                            implicitWidth: segmentText.implicitWidth + 24
                            implicitHeight: segmentText.implicitHeight + 8
                            radius: 6
                            color: page.tab === index ? Theme.cardBackground : Theme.opacity(Theme.label, 0.06)
                            border.width: 1
                            border.color: Theme.opacity(Theme.label, 0.12)
                            Text {
                                id: segmentText
                                anchors.centerIn: parent
                                text: segment.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                font.weight: page.tab === segment.index ? Font.DemiBold : Font.Normal
                                color: Theme.label
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.tab = segment.index
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    SelectAllButton {
                        objectName: "selectAll"
                        enabled: !DuplicateFinder.isTrashing
                        title: "Alle Kopien auswählen"
                        allSelected: !selection.isEmpty
                        action: () => page.toggleAll()
                        ToolTip.visible: button.hovered
                        ToolTip.delay: 500
                        ToolTip.text: "Wählt in jeder Gruppe alle Kopien außer der ältesten (dem Original)."
                    }
                }

                EmptyState {
                    objectName: "emptyTabState"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: page.tabGroupCount === 0
                    icon: "checkmark.seal"
                    text: page.tab === 1 ? "Keine doppelten Ordner." : "Keine doppelten Dateien."
                }

                // Lazy: rows exist only for what is on screen, however many copies there are.
                ListView {
                    id: list
                    objectName: "groupList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: page.tabGroupCount > 0
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                    model: rows
                    footer: Item { width: list.width; height: 90 + bar.inset }
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    Keys.forwardTo: [rowKeys]

                    // Space ticks a copy; a group's title row has nothing to tick.
                    ListKeys {
                        id: rowKeys
                        list: list
                        onTicked: row => {
                            if (row.kind === 2 && row.enabled && row.selection)
                                row.selection.setChosen(row.url, !row.chosen)
                        }
                    }

                    readonly property real columnWidth: Math.max(0, Math.min(980, width - 48))
                    readonly property real columnX: (width - columnWidth) / 2

                    delegate: DuplicateRow {
                        required property var model
                        x: list.columnX
                        width: list.columnWidth
                        kind: model.kind
                        groupId: model.groupId
                        title: model.title
                        detail: model.detail
                        wasted: model.wasted
                        url: model.url
                        location: model.location
                        fileName: model.fileName
                        modified: model.modified
                        isOriginal: model.isOriginal
                        marked: model.chosen
                        selection: page.selection
                        // What is being moved stays as chosen until the move has ended.
                        enabled: !DuplicateFinder.isTrashing
                    }
                }
            }
        }
    }

    SelectionBar {
        id: bar
        objectName: "duplicatesBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        slides: false
        floating: false
        sidePadding: 24
        count: selection.count
        title: selection.count + " Kopien gewählt · " + Format.byteText(selection.size)
        // While the copies are read again: what is being checked.
        detail: DuplicateFinder.isTrashing ? DuplicateFinder.progress : ""
        detailName: "barProgress"
        largeTitle: false
        warning: selection.fullyChosenCount > 0
                 ? "Bei " + selection.fullyChosenCount
                   + " Gruppe(n) sind alle Kopien gewählt – davon bleibt sicherheitshalber alles erhalten."
                 : ""
        buttonText: DuplicateFinder.isTrashing ? "Wird in den Papierkorb gelegt …" : "In den Papierkorb …"
        buttonTint: Theme.red
        buttonLabelName: "trashButtonLabel"
        titleName: "barSummary"
        warningName: "barWarning"
        buttonName: "trashButton"
        onActivated: page.confirm = true

        Binding {
            target: bar.button
            property: "enabled"
            value: bar.shown && !DuplicateFinder.isTrashing
        }
    }

    ConfirmationDialog {
        id: confirmDialog
        objectName: "confirmTrashDialog"
        title: selection.count + " Kopien in den Papierkorb legen?"
        message: "Zusammen " + Format.byteText(selection.size)
                 + ". Von jeder Datei bleibt mindestens eine Kopie erhalten. Du kannst alles aus dem Papierkorb zurückholen."
        actionText: "In den Papierkorb legen"
        destructive: true
        confirmButtonName: "confirmTrashButton"
        cancelButtonName: "cancelTrashButton"
        onAccepted: page.moveChosen()
        onClosed: page.confirm = false
    }

    MessageAlert {
        serviceMessage: DuplicateFinder.message === "" ? undefined : DuplicateFinder.message
        onDismissed: DuplicateFinder.message = ""
    }
}
