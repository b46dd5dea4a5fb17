import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Uninstall

// "Programme entfernen": the installed applications, searchable and sortable, and beside them the
// selected one with its leftovers and its uninstall action. The page scans once per run by
// itself; its state (search, order, selection, unticked leftovers) starts fresh on every visit.
Rectangle {
    id: page
    objectName: "uninstallView"

    readonly property int destination: Destination.Uninstall
    readonly property string title: "Programme entfernen"

    // The selected application's path, "" for none.
    property string selection: ""
    property string search: ""
    property string sort: "Größe"
    // Paths of the leftovers unticked in the detail pane.
    property var excluded: []
    // The selection whose leftovers found by the name alone were unticked on arrival, so that
    // later loads of other applications leave the user's ticks alone.
    property string untickedFor: ""
    property bool confirming: false

    // Moves on with every change of the service's list, so that what is derived from it follows.
    property int appsRevision: 0
    readonly property var shownApps: {
        appsRevision
        return UninstallPage.shownApps(search, sort)
    }
    readonly property var selectedApp: {
        appsRevision
        return selection !== "" ? UninstallPage.app(selection) : undefined
    }

    readonly property alias header: header
    readonly property alias searchField: searchField
    readonly property alias sortPicker: sortPicker
    readonly property alias appList: appList
    readonly property alias detail: detail
    readonly property alias messageAlert: messageAlert
    readonly property alias dialog: dialog

    color: Theme.groupedBackground

    Component.onCompleted: if (!AppRemover.hasScanned) AppRemover.startScan()

    // Ctrl+F (the Mac's Command-F) reaches the search field from anywhere on the page, whatever
    // has the focus (the letters typed after it must not go to the order's pop-up).
    Shortcut {
        sequences: [StandardKey.Find]
        enabled: page.visible && searchField.visible
        onActivated: {
            searchField.forceActiveFocus(Qt.ShortcutFocusReason)
            searchField.selectAll()
        }
    }
    onSelectionChanged: {
        excluded = []
        untickedFor = ""
        untickNameMatches()
    }
    // A folder found by the application's name alone may be another program's: it starts unticked.
    function untickNameMatches() {
        if (selection === "" || untickedFor === selection)
            return
        const names = UninstallPage.untickedAtFirst(selection)
        if (names === undefined || names === null)
            return
        untickedFor = selection
        excluded = excluded.concat(names.filter(u => excluded.indexOf(u) < 0))
    }
    // The dialog is shown exactly while `confirming` is set; its text is taken when it opens.
    onConfirmingChanged: {
        if (confirming && selectedApp !== undefined) {
            dialog.title = selectedApp.name + " restlos deinstallieren?"
            dialog.message = UninstallPage.confirmText(selection, excluded)
            dialog.open()
        } else {
            dialog.close()
        }
    }

    // The row of the selection among those shown, else the first.
    function shownIndex() {
        const at = shownApps.findIndex(app => app.url === selection)
        return at >= 0 ? at : shownApps.length > 0 ? 0 : -1
    }
    // From the search into the list: the selection stays when it is shown, else the first match
    // is chosen. False when nothing is shown.
    function enterList() {
        const at = shownIndex()
        if (at < 0)
            return false
        selection = shownApps[at].url
        appList.forceActiveFocus(Qt.TabFocusReason)
        appList.currentIndex = at
        return true
    }

    // The chosen leftovers are those ticked when the button is pressed.
    function uninstall(permanently) {
        if (selectedApp !== undefined)
            AppRemover.startRemoving(selection, UninstallPage.chosenUrls(selection, excluded), permanently)
        confirming = false
    }

    Connections {
        target: AppRemover.apps
        function onRowsInserted() { page.appsRevision++ }
        function onRowsRemoved() { page.appsRevision++ }
        function onDataChanged() { page.appsRevision++ }
        function onModelReset() { page.appsRevision++ }
    }
    Connections {
        target: AppRemover
        // The removal clears the selection once the bundle is gone, whatever is selected by then.
        function onRemovalFinished(url, gone) {
            if (gone)
                page.selection = ""
        }
        function onLeftoversChanged() { page.untickNameMatches() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            objectName: "uninstallHeader"
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Uninstall)
            color: Theme.uninstall
            value: AppRemover.hasScanned ? String(AppRemover.apps.count) : "Programme entfernen"
            caption: AppRemover.hasScanned ? "Programme" : ""
            explanation: "Deinstalliert ein Programm restlos: samt Einstellungen, Zwischenspeicher, Daten, Startdiensten und Installationsbelegen – auch außerhalb deines Benutzerordners."
            isBusy: AppRemover.isScanning

            BorderedButton {
                objectName: "rescanButton"
                prominent: true
                text: "Neu suchen"
                enabled: !AppRemover.isScanning && !AppRemover.isRemoving
                onClicked: AppRemover.startScan()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.quaternaryLabel
        }

        ScanningState {
            objectName: "uninstallScanning"
            visible: !AppRemover.hasScanned
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: "Programme werden gesucht …"
            symbol: Destinations.icon(Destination.Uninstall)
            color: Theme.uninstall
        }

        RowLayout {
            visible: AppRemover.hasScanned
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                Layout.preferredWidth: 330
                Layout.maximumWidth: 330
                Layout.fillHeight: true
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    spacing: 8

                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: "Programm suchen"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        text: page.search
                        onTextEdited: page.search = text
                        // Down or Return goes on into the list of what was found.
                        Keys.onDownPressed: event => event.accepted = page.enterList()
                        Keys.onReturnPressed: event => event.accepted = page.enterList()
                        Keys.onEnterPressed: event => event.accepted = page.enterList()
                    }
                    Picker {
                        id: sortPicker
                        objectName: "sortPicker"
                        Accessible.name: "Sortieren"
                        model: UninstallPage.sortNames()
                        currentIndex: model.indexOf(page.sort)
                        onActivated: (index) => page.sort = model[index]
                    }
                }

                ListView {
                    id: appList
                    objectName: "appList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    leftMargin: 8
                    rightMargin: 8
                    bottomMargin: 8
                    model: page.shownApps
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    highlightMoveDuration: 0
                    Keys.forwardTo: [appKeys]
                    // The keys choose what they move to, as a click does.
                    onCurrentIndexChanged: {
                        if (activeFocus && currentIndex >= 0 && currentIndex < page.shownApps.length)
                            page.selection = page.shownApps[currentIndex].url
                    }
                    onActiveFocusChanged: if (activeFocus) currentIndex = page.shownIndex()

                    ListKeys {
                        id: appKeys
                        list: appList
                        ticks: false
                        opens: true
                        // Return asks to uninstall what is chosen, as the pane's button does.
                        onOpened: if (detail.uninstallButton.enabled) page.confirming = true
                    }

                    delegate: UninstallAppRow {
                        required property var modelData
                        required property int index
                        width: appList.width - appList.leftMargin - appList.rightMargin
                        app: modelData
                        selected: modelData.url === page.selection
                        onClicked: {
                            page.selection = modelData.url
                            appList.currentIndex = index
                        }
                    }
                }
            }
            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 1
                color: Theme.quaternaryLabel
            }
            UninstallDetail {
                id: detail
                Layout.fillWidth: true
                Layout.fillHeight: true
                page: page
            }
        }
    }

    // Beside "Abbrechen" both ways: for good (red, first) and into the Trash, the default button.
    ConfirmationDialog {
        id: dialog
        objectName: "uninstallDialog"
        centredOver: page
        width: Math.max(440, buttonsWidth)
        title: ""
        message: ""
        actionText: "Nur in den Papierkorb"
        confirmButtonName: "uninstallToTrash"
        secondActionText: "Endgültig deinstallieren"
        secondDestructive: true
        secondButtonName: "uninstallPermanently"
        cancelButtonName: "uninstallCancel"
        onClosed: page.confirming = false
        onAccepted: page.uninstall(false)
        onSecondActionChosen: page.uninstall(true)
    }

    MessageAlert {
        id: messageAlert
        objectName: "uninstallMessage"
        serviceMessage: AppRemover.message
        onDismissed: AppRemover.message = undefined
        Component.onCompleted: messageText.objectName = "uninstallMessageText"
    }
}
