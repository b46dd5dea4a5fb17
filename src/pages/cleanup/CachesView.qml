import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Cleanup

// The caches page: the Trash, browser data, caches, temporary items, app caches, logs, system
// caches, device backups and developer data in one list. The user ticks rows and removes them in
// one confirmed step, measures the system caches with the password, empties the Trash and cleans
// browser data. The page scans by itself each time it is shown; results live in the service.
Rectangle {
    id: page
    objectName: "cachesView"

    // The sidebar destination this page belongs to.
    readonly property int destination: Destination.Caches
    readonly property string title: "Caches & Protokolle"
    property bool confirm: false
    property bool confirmBrowser: false
    property bool confirmEmptyTrash: false
    property bool browserSelectionReady: false

    // The ticked file paths over every file list; rows read theirs through the role "chosen".
    readonly property RecordSelection selection: RecordSelection {
        models: [MacCleanupService.cacheItems, MacCleanupService.logItems, MacCleanupService.tempItems,
                 MacCleanupService.appCacheItems, MacCleanupService.systemJunkItems,
                 MacCleanupService.developerItems, MacCleanupService.backupItems]
        keyRole: "url"
        sizeRole: "size"
    }

    // The ticked browser item ids.
    readonly property RecordSelection browserSelection: RecordSelection {
        models: [MacCleanupService.browserItems]
        keyRole: "id"
    }

    function setBrowserSelected(id, on) {
        browserSelection.setChosen(id, on)
    }

    // Bumped whenever a list changes, so that what is derived from them follows.
    property int listRevision: 0
    Connections {
        target: MacCleanupService
        function onJunkChanged() { page.listRevision++ }
        function onDeveloperItemsChanged() { page.listRevision++ }
        function onBackupItemsChanged() { page.listRevision++ }
        function onBrowserItemsChanged() {
            page.listRevision++
            page.fillBrowserSelection()
        }
    }

    function recordsOf(model) {
        const records = []
        for (let row = 0; row < model.count; ++row)
            records.push(model.get(row))
        return records
    }

    // Every listed file item: the junk lists, then developer data, then backups.
    readonly property var allItems: {
        const revision = listRevision
        const models = [MacCleanupService.cacheItems, MacCleanupService.logItems, MacCleanupService.tempItems,
                        MacCleanupService.appCacheItems, MacCleanupService.systemJunkItems,
                        MacCleanupService.developerItems, MacCleanupService.backupItems]
        let items = []
        for (const model of models)
            items = items.concat(recordsOf(model))
        return items
    }
    readonly property var selectedItems: selection.chosenRecords
    readonly property real selectedSize: selection.size
    readonly property bool allSelected: selection.allChosen
    readonly property bool adminChosen: selectedItems.some(item => item.needsAdmin)
    readonly property bool simulatorChosen: selectedItems.some(item => item.simRuntimeID != null
                                                                       || item.simDeviceID != null)

    readonly property var browserItems: {
        const revision = listRevision
        return recordsOf(MacCleanupService.browserItems)
    }
    readonly property var chosenBrowserItems: browserSelection.chosenRecords.filter(item => item.readable)
    // The chosen browsers' identifiers as one text: it changes only when the set does.
    readonly property string chosenBundleIDs: {
        const ids = []
        for (const item of chosenBrowserItems) {
            if (ids.indexOf(item.bundleID) < 0)
                ids.push(item.bundleID)
        }
        return ids.sort().join("\n")
    }
    // Asked once per change of the chosen browsers (a look-up reads every process), again when
    // the confirmation opens, and every 2 s while the section is on screen, since a browser may
    // start or quit meanwhile.
    property int runningAsked: 0
    Timer {
        objectName: "runningBrowsersTimer"
        interval: 2000
        repeat: true
        running: page.onScreen && page.chosenBundleIDs !== ""
        onTriggered: page.runningAsked++
    }
    readonly property var runningBrowsers: {
        const asked = runningAsked
        return chosenBundleIDs === "" ? [] : MacCleanupService.runningBrowserNames(chosenBundleIDs.split("\n"))
    }

    function fillBrowserSelection() {
        if (browserSelectionReady)
            return
        browserSelection.replace(recordsOf(MacCleanupService.browserItems).filter(item => item.selectedByDefault)
                                                                          .map(item => item.id))
        browserSelectionReady = true
    }

    Connections {
        target: MacCleanupService
        function onAutomaticScansEnded(asker) {
            if (asker === page)
                page.fillBrowserSelection()
        }
    }

    function toggleAll() {
        if (allSelected)
            selection.clear()
        else
            selection.chooseAll()
    }

    function check() {
        selection.clear()
        browserSelectionReady = false
        MacCleanupService.startCachesCheck()
    }

    function removeSelected() {
        const items = selectedItems
        selection.clear()
        MacCleanupService.startJunkRemoval(items)
    }

    function cleanBrowsers() {
        const items = chosenBrowserItems
        browserSelectionReady = false
        MacCleanupService.startBrowserCleaning(items)
    }

    readonly property string folderMessage: {
        let text = "Zusammen " + Format.byteText(selectedSize)
                   + ". Die Programme legen ihre Caches bei Bedarf neu an. Alles landet im Papierkorb"
        if (adminChosen)
            text += " – außer System-Caches und -Protokolle: Die werden mit deinem Admin-Passwort endgültig gelöscht."
        if (simulatorChosen)
            text += adminChosen ? " Xcode-Simulatoren und -Simulatorgeräte löscht Xcode endgültig. Das lässt sich nicht rückgängig machen."
                                : " – außer Xcode-Simulatoren und -Simulatorgeräten: Die löscht Xcode endgültig. Das lässt sich nicht rückgängig machen."
        if (!adminChosen && !simulatorChosen)
            text += "."
        return text
    }

    readonly property string browserMessage: {
        const chosen = chosenBrowserItems
        let text = chosen.map(item => item.browser + ": " + item.title).join(", ")
        text += " – zusammen " + Format.byteText(chosen.reduce((sum, item) => sum + item.size, 0)) + "."
        const names = runningBrowsers.filter(name => name !== "")
        if (runningBrowsers.length > 0)
            text += "\n\n" + names.join(" und ") + " wird dafür beendet. Offene Tabs stellt der Browser meist wieder her."
        if (chosen.some(item => item.id.endsWith("-cookies")))
            text += "\n\nDu wirst danach auf den meisten Websites abgemeldet."
        return text + "\n\nAlles landet im Papierkorb."
    }

    readonly property var trashSize: MacCleanupService.trashSize
    readonly property var trashCount: MacCleanupService.trashCount
    readonly property bool trashShown: trashSize !== undefined && trashSize !== null && trashSize >= 1
    readonly property int trashCountShown: trashCount !== undefined && trashCount !== null ? trashCount : 0

    // "scanning", "notScanned", "nothingFound" or "list".
    readonly property string resultState: MacCleanupService.isScanningCaches ? "scanning"
                                          : !MacCleanupService.hasScannedCaches ? "notScanned"
                                          : allItems.length === 0 && browserItems.length === 0 ? "nothingFound" : "list"

    // On screen: complete and visible inside a window. Each time it comes on screen it scans what
    // it needs. Not before it is complete: the main window's stack shows a page while making it,
    // and the page hears of its scans' end only through its Connections, which listen from then
    // on; scans whose results are at hand end before they return.
    property bool completed: false
    readonly property bool onScreen: completed && visible && Window.window !== null && Window.window.visible
    property bool appeared: false
    function appear() {
        if (appeared)
            return
        appeared = true
        MacCleanupService.startAutomaticScans(page)
        // The Trash row follows what is moved into the Trash, here or elsewhere.
        MacCleanupService.watchTrash(page)
    }
    function disappear() {
        appeared = false
        MacCleanupService.unwatchTrash(page)
    }
    onOnScreenChanged: onScreen ? appear() : disappear()
    Component.onCompleted: completed = true

    readonly property alias header: header
    readonly property alias selectAllButton: selectAllButton
    readonly property alias checkButton: checkButton
    readonly property alias list: list
    readonly property alias resultView: resultLoader.item
    readonly property alias trashBar: trashBar
    readonly property alias confirmDialog: confirmDialog
    readonly property alias browserDialog: browserDialog
    readonly property alias emptyTrashDialog: emptyTrashDialog
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    onConfirmChanged: confirm ? confirmDialog.open() : confirmDialog.close()
    onConfirmBrowserChanged: {
        if (confirmBrowser)
            runningAsked++
        confirmBrowser ? browserDialog.open() : browserDialog.close()
    }
    onConfirmEmptyTrashChanged: confirmEmptyTrash ? emptyTrashDialog.open() : emptyTrashDialog.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Caches)
            color: Theme.caches
            value: MacCleanupService.hasScannedCaches ? Format.byteText(MacCleanupService.totalJunk) : "Caches"
            caption: MacCleanupService.hasScannedCaches ? "Datenmüll" : ""
            explanation: "Caches, temporäre Dateien, App-Caches, Protokolle, System-Caches, Browser-Caches und der Papierkorb – dazu getrennt die Entwickler-Daten. Caches werden bei Bedarf neu angelegt."
            isBusy: MacCleanupService.isScanningCaches

            SelectAllButton {
                id: selectAllButton
                objectName: "selectAllButton"
                visible: MacCleanupService.hasScannedCaches && page.allItems.length > 0
                allSelected: page.allSelected
                action: () => page.toggleAll()
            }

            BorderedButton {
                id: checkButton
                objectName: "checkButton"
                prominent: true
                text: MacCleanupService.hasScannedCaches ? "Neu prüfen" : "Prüfen"
                enabled: !MacCleanupService.isScanningCaches
                onClicked: page.check()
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

            ScrollView {
                id: list
                objectName: "cachesList"
                anchors.fill: parent
                visible: page.resultState === "list"
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                ColumnLayout {
                    id: sections
                    width: list.availableWidth
                    spacing: 18

                    Item { implicitHeight: 2 }

                    // 1: the Trash.
                    CachesSection {
                        objectName: "section_trash"
                        visible: page.trashShown
                        title: "Papierkorb · " + Format.byteText(page.trashShown ? page.trashSize : 0)

                        RowLayout {
                            objectName: "trashRow"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            spacing: 12
                            Tile3D { symbol: "trash"; color: Theme.trash; size: 30 }
                            ColumnLayout {
                                spacing: 2
                                Text {
                                    text: "Papierkorb"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.bodySize
                                    font.weight: Font.Medium
                                    color: Theme.label
                                }
                                Text {
                                    objectName: "trashCountText"
                                    text: page.trashCountShown + " Objekte · erst beim Leeren wird der Platz wirklich frei"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryLabel
                                }
                            }
                            Item { Layout.fillWidth: true }
                            NumericText {
                                monospacedDigits: true
                                text: Format.byteText(page.trashShown ? page.trashSize : 0)
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                color: Theme.label
                            }
                            HoverZoom {
                                BorderedButton {
                                    objectName: "emptyTrashButton"
                                    text: "Leeren …"
                                    onClicked: page.confirmEmptyTrash = true
                                }
                            }
                        }
                    }

                    // 2: browser data.
                    CachesSection {
                        objectName: "section_browser"
                        visible: page.browserItems.length > 0
                        title: "Browser · " + Format.byteText(page.browserItems.reduce((sum, item) => sum + item.size, 0))

                        Repeater {
                            model: MacCleanupService.browserItems
                            delegate: RowLayout {
                                id: browserRow
                                required property var record
                                required property bool chosen
                                readonly property bool isOn: record.readable && chosen
                                objectName: "browserRow_" + record.id
                                Layout.fillWidth: true
                                Layout.topMargin: 2
                                Layout.bottomMargin: 2
                                spacing: 12

                                CheckMark {
                                    objectName: "browserCheckBox"
                                    interactive: true
                                    enabled: browserRow.record.readable
                                    checked: browserRow.isOn
                                    onToggled: (checked) => page.setBrowserSelected(browserRow.record.id, checked)
                                }
                                Tile3D {
                                    symbol: browserRow.record.symbol
                                    color: browserRow.record.browser === "Safari" ? Theme.updates : Theme.photos
                                    size: 28
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        objectName: "browserTitle"
                                        text: browserRow.record.browser + " · " + browserRow.record.title
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.bodySize
                                        font.weight: Font.Medium
                                        color: Theme.label
                                    }
                                    Text {
                                        objectName: "browserNote"
                                        Layout.fillWidth: true
                                        text: browserRow.record.readable ? browserRow.record.note
                                              : "Braucht Festplattenvollzugriff für Clearnook (Systemeinstellungen › Datenschutz & Sicherheit)."
                                        wrapMode: Text.Wrap
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.captionSize
                                        color: !browserRow.record.readable || browserRow.record.id.endsWith("-cookies")
                                               ? Theme.orange : Theme.secondaryLabel
                                    }
                                }
                                NumericText {
                                    objectName: "browserSize"
                                    monospacedDigits: true
                                    visible: browserRow.record.readable
                                    text: Format.byteText(browserRow.record.size)
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.calloutSize
                                    color: Theme.secondaryLabel
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            ActivityIndicator {
                                visible: running
                                running: MacCleanupService.quitWait !== ""
                            }
                            Text {
                                objectName: "browserHint"
                                text: MacCleanupService.quitWait !== "" ? MacCleanupService.quitWait
                                      : page.runningBrowsers.length > 0 ? "Laufende Browser werden dafür beendet."
                                                                        : "Nur Gewähltes wird entfernt."
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryLabel
                            }
                            Item { Layout.fillWidth: true }
                            BorderedButton {
                                objectName: "cleanBrowsersButton"
                                text: "Browser aufräumen …"
                                enabled: page.chosenBrowserItems.length > 0
                                onClicked: page.confirmBrowser = true
                            }
                        }
                    }

                    JunkSection {
                        key: "caches"
                        heading: "Caches"
                        model: MacCleanupService.cacheItems
                    }
                    JunkSection {
                        key: "temp"
                        heading: "Temporäre Dateien von macOS"
                        note: "Zwischenspeicher und temporäre Dateien, die macOS für deine Programme anlegt. Am besten vorher die Programme beenden."
                        model: MacCleanupService.tempItems
                    }
                    JunkSection {
                        key: "appCaches"
                        heading: "App-Caches"
                        note: "Caches in den Datenordnern deiner Apps. Clearnook leert nur den Cache-Ordner, die Daten der App bleiben."
                        model: MacCleanupService.appCacheItems
                    }
                    JunkSection {
                        key: "logs"
                        heading: "Protokolle"
                        model: MacCleanupService.logItems
                    }
                    JunkSection {
                        key: "system"
                        heading: "System-Caches & -Protokolle"
                        model: MacCleanupService.systemJunkItems
                        alwaysShown: true
                        lead: Component {
                            ColumnLayout {
                                spacing: 2
                                Text {
                                    objectName: "systemMeasuredText"
                                    visible: MacCleanupService.systemCachesMeasured
                                    Layout.fillWidth: true
                                    text: "Für alle Benutzer. Beim Entfernen fragt macOS einmal nach dem Admin-Passwort, dann werden sie endgültig gelöscht. macOS legt sie bei Bedarf neu an."
                                    wrapMode: Text.Wrap
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryLabel
                                }
                                RowLayout {
                                    objectName: "measureRow"
                                    visible: !MacCleanupService.systemCachesMeasured
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    Layout.bottomMargin: 4
                                    spacing: 12
                                    Tile3D { symbol: "lock.shield"; color: Theme.caches; size: 30 }
                                    Text {
                                        Layout.fillWidth: true
                                        text: "Die meisten System-Caches zeigt macOS nur mit Admin-Rechten. Clearnook misst sie einmal mit deinem Passwort – gelöscht wird dabei nichts."
                                        wrapMode: Text.Wrap
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.captionSize
                                        color: Theme.secondaryLabel
                                    }
                                    ActivityIndicator {
                                        objectName: "measuringIndicator"
                                        visible: MacCleanupService.isMeasuringSystemCaches
                                    }
                                    HoverZoom {
                                        visible: !MacCleanupService.isMeasuringSystemCaches
                                        BorderedButton {
                                            objectName: "measureButton"
                                            text: "Mit Admin-Passwort messen …"
                                            onClicked: MacCleanupService.startSystemCachesMeasurement()
                                        }
                                    }
                                }
                            }
                        }
                    }
                    JunkSection {
                        key: "backups"
                        heading: "iOS-Geräte-Backups"
                        note: "Sicherungen von iPhone und iPad auf diesem Mac. Nur löschen, wenn du sie nicht mehr brauchst."
                        model: MacCleanupService.backupItems
                    }
                    JunkSection {
                        key: "developer"
                        heading: "Entwickler-Daten (Xcode & Co.)"
                        note: "Nur wichtig, wenn du Apps entwickelst. Xcode legt sie bei Bedarf neu an."
                        model: MacCleanupService.developerItems
                    }

                    // The last rows stay reachable above the trash bar.
                    Item { implicitHeight: 6 + trashBar.inset }
                }
            }

            Loader {
                id: resultLoader
                anchors { fill: parent; bottomMargin: trashBar.inset }
                active: page.resultState !== "list"
                sourceComponent: page.resultState === "scanning" ? scanningState
                                 : page.resultState === "notScanned" ? notScannedState : nothingFoundState
            }
            Component {
                id: scanningState
                ScanningState {
                    objectName: "scanningState"
                    text: "Größen werden ermittelt …"
                    symbol: "shippingbox"
                    color: Theme.caches
                }
            }
            Component {
                id: notScannedState
                EmptyState {
                    objectName: "notScannedState"
                    icon: "shippingbox"
                    text: "Klicke auf „Prüfen“, um zu sehen, wie viel Platz Caches und Protokolle belegen."
                }
            }
            Component {
                id: nothingFoundState
                EmptyState {
                    objectName: "nothingFoundState"
                    icon: "checkmark.seal"
                    text: "Nichts gefunden."
                }
            }
        }
    }

    // A section of file rows with its header, select-all button and note; `lead` comes before the
    // file rows.
    component JunkSection: CachesSection {
        id: section
        property Component lead: null
        property string heading
        property string key
        property var model
        property string note: ""
        property bool alwaysShown: false
        readonly property var records: {
            const revision = page.listRevision
            return page.recordsOf(model)
        }
        readonly property bool allOn: {
            const chosen = new Set(page.selection.chosenKeys)
            return records.length > 0 && records.every(item => chosen.has(item.url))
        }
        objectName: "section_" + key
        visible: alwaysShown || records.length > 0
        title: heading + " · " + Format.byteText(records.reduce((sum, item) => sum + item.size, 0))
        showsSelectAll: records.length > 0
        allSelected: allOn
        onSelectAll: page.selection.setAllChosen(records.map(item => item.url), !allOn)

        Text {
            visible: section.note !== ""
            Layout.fillWidth: true
            text: section.note
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
        }
        Loader {
            Layout.fillWidth: true
            active: section.lead !== null
            visible: active
            sourceComponent: section.lead
        }
        Repeater {
            model: section.model
            delegate: FileRow {
                required property var record
                required property int index
                required property bool chosen
                objectName: "row_" + section.key + "_" + index
                Layout.fillWidth: true
                item: record
                selected: page.selection
                isOn: chosen
                tabStop: true
            }
        }
    }

    TrashBar {
        id: trashBar
        objectName: "trashBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        count: page.selectedItems.length
        totalSize: page.selectedSize
        action: () => page.confirm = true
    }

    ConfirmationDialog {
        id: confirmDialog
        objectName: "confirmRemoveDialog"
        title: page.selectedItems.length + " Ordner in den Papierkorb legen?"
        message: page.folderMessage
        actionText: "Entfernen"
        destructive: true
        confirmButtonName: "confirmRemoveButton"
        cancelButtonName: "cancelRemoveButton"
        onAccepted: page.removeSelected()
        onClosed: page.confirm = false
    }

    ConfirmationDialog {
        id: browserDialog
        objectName: "confirmBrowserDialog"
        title: "Browser-Daten entfernen?"
        message: page.browserMessage
        actionText: "Entfernen"
        destructive: true
        confirmButtonName: "confirmBrowserButton"
        cancelButtonName: "cancelBrowserButton"
        onAccepted: page.cleanBrowsers()
        onClosed: page.confirmBrowser = false
    }

    ConfirmationDialog {
        id: emptyTrashDialog
        objectName: "confirmEmptyTrashDialog"
        title: "Papierkorb endgültig leeren?"
        message: page.trashCountShown + " Objekte (" + (page.trashSize !== undefined && page.trashSize !== null ? Format.byteText(page.trashSize) : "")
                 + ") werden endgültig gelöscht. Das lässt sich nicht rückgängig machen."
        actionText: "Endgültig leeren"
        destructive: true
        confirmButtonName: "confirmEmptyTrashButton"
        cancelButtonName: "cancelEmptyTrashButton"
        onAccepted: MacCleanupService.startEmptyingTrash()
        onClosed: page.confirmEmptyTrash = false
    }

    CleanupMessageAlert {
        id: messageAlert
        page: Destination.Caches
    }
}
