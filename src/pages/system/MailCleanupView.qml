import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System
import Clearnook.Pages

// "Mails": large messages of Mail's inbox and sent mailbox above a floor, the junk mailbox
// ("Werbung"), Mail's trash and the Mail folder's size. Everything comes from the system service,
// which talks to Mail; the page owns its selection and two confirmation flags, and scans only from
// its button.
Rectangle {
    id: page
    objectName: "mailCleanupView"

    readonly property int destination: Destination.Mail
    readonly property string title: "Mails"

    property bool confirmDelete: false
    property bool confirmJunk: false

    // The ticked ids (box|messageID); rows read theirs through the list's role "chosen".
    readonly property RecordSelection selection: RecordSelection {
        models: [MacSystemService.mailMessages]
        keyRole: "id"
        sizeRole: "size"
    }
    function isSelected(id) {
        return selection.contains(id)
    }
    function setSelected(id, on) {
        selection.setChosen(id, on)
    }
    function clearSelection() {
        selection.clear()
    }

    readonly property var messages: MacSystemService.mailMessages
    // Bumped whenever the service's list changes, so that the sums below are worked out again.
    property int listRevision: 0
    Connections {
        target: MacSystemService
        function onMailMessagesChanged() { page.listRevision++ }
    }

    // The listed messages, in list order, whose id is ticked: an id no longer listed counts for nothing.
    readonly property var selectedMails: selection.chosenRecords
    readonly property real totalBig: {
        listRevision
        let sum = 0
        for (let row = 0; row < messages.count; ++row)
            sum += messages.get(row).size
        return sum
    }
    readonly property real selectionSum: selection.size
    readonly property string lastId: {
        listRevision
        return messages.count > 0 ? messages.get(messages.count - 1).id : ""
    }

    readonly property alias header: header
    readonly property alias list: list
    readonly property alias deleteDialog: deleteDialog
    readonly property alias junkDialog: junkDialog
    readonly property alias selectionBar: selectionBar
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    onConfirmDeleteChanged: confirmDelete ? deleteDialog.open() : deleteDialog.close()
    onConfirmJunkChanged: confirmJunk ? junkDialog.open() : junkDialog.close()

    function scan() {
        clearSelection()
        MacSystemService.startMailScan()
    }
    function deleteSelected() {
        const taken = selectedMails.map(message => message.id)
        clearSelection()
        MacSystemService.startDeletingMails(taken)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            objectName: "mailHeader"
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Mail)
            color: Theme.mail
            value: MacSystemService.hasScannedMail ? Format.byteText(page.totalBig) : "Mails"
            caption: MacSystemService.hasScannedMail ? "in " + page.messages.count + " großen E-Mails" : ""
            explanation: "Findet große E-Mails in Eingang und Gesendet und räumt Werbung auf. Dazu wird die Mail-App kurz geöffnet."
            isBusy: MacSystemService.isScanningMail

            Picker {
                id: floorPicker
                objectName: "mailFloorPicker"
                Accessible.name: "Ab"
                readonly property var floors: [2, 5, 10, 25]
                model: ["ab 2 MB", "ab 5 MB", "ab 10 MB", "ab 25 MB"]
                currentIndex: floors.indexOf(MacSystemService.mailMinimumMB)
                onActivated: (index) => MacSystemService.mailMinimumMB = floors[index]
            }
            BorderedButton {
                objectName: "mailScanButton"
                prominent: true
                text: MacSystemService.hasScannedMail ? "Neu prüfen" : "Prüfen"
                enabled: !MacSystemService.isScanningMail
                onClicked: page.scan()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.quaternaryLabel
        }

        Item {
            objectName: "mailContent"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScanningState {
                objectName: "mailScanning"
                anchors.fill: parent
                visible: MacSystemService.isScanningMail
                text: "Mail wird durchsucht – bei vielen E-Mails kann das dauern …"
                symbol: Destinations.icon(Destination.Mail)
                color: Theme.mail
            }

            PageScroll {
                objectName: "mailNotScanned"
                anchors.fill: parent
                visible: !MacSystemService.isScanningMail && !MacSystemService.hasScannedMail

                EmptyState {
                    objectName: "mailEmptyState"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 220
                    icon: Destinations.icon(Destination.Mail)
                    text: "Klicke auf „Prüfen“. Beim ersten Mal fragt macOS, ob Clearnook die Mail-App steuern darf – bitte erlauben."
                }
                MailTip {}
            }

            // The results. Lazy: rows exist only for what is on screen.
            ListView {
                id: list
                objectName: "mailResults"
                anchors.fill: parent
                visible: !MacSystemService.isScanningMail && MacSystemService.hasScannedMail
                clip: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                Keys.forwardTo: [mailKeys]
                // The last rows stay reachable above the selection bar.
                bottomMargin: selectionBar.inset
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: page.messages

                // The column: at most 980 wide with its padding of 24, centred.
                readonly property real columnWidth: Math.max(0, Math.min(980, width) - 48)
                readonly property real columnX: (width - columnWidth) / 2

                header: Item {
                    width: list.width
                    implicitHeight: headColumn.implicitHeight + 24 + 16

                    ColumnLayout {
                        id: headColumn
                        x: list.columnX
                        y: 24
                        width: list.columnWidth
                        spacing: 16

                        GridLayout {
                            objectName: "mailCards"
                            Layout.fillWidth: true
                            columns: Math.max(1, Math.floor((parent.width + 14) / (260 + 14)))
                            columnSpacing: 14
                            rowSpacing: 14

                            StatCard {
                                objectName: "junkCard"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 260
                                symbol: "xmark.bin"
                                color: Theme.orange
                                title: "Werbung"
                                value: MacSystemService.junkCount === undefined ? "–" : String(MacSystemService.junkCount)
                                detail: "E-Mails im Ordner „Werbung“ aller Konten."
                                Component.onCompleted: valueText.objectName = "junkCount"
                                BorderedButton {
                                    objectName: "junkDeleteButton"
                                    text: "Löschen …"
                                    enabled: MacSystemService.junkCount !== undefined && MacSystemService.junkCount > 0
                                    onClicked: page.confirmJunk = true
                                }
                            }
                            StatCard {
                                objectName: "mailTrashCard"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 260
                                symbol: "trash"
                                color: Theme.trash
                                title: "Papierkorb von Mail"
                                value: MacSystemService.mailTrashCount === undefined ? "–"
                                                                                     : String(MacSystemService.mailTrashCount)
                                detail: "Endgültig leeren in Mail: Postfach › Gelöschte Objekte löschen."
                                Component.onCompleted: valueText.objectName = "mailTrashCount"
                                BorderedButton {
                                    objectName: "openMailButton"
                                    text: "Mail öffnen"
                                    onClicked: MacSystemService.openMail()
                                }
                            }
                            StatCard {
                                objectName: "mailFolderCard"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 260
                                symbol: "externaldrive"
                                color: Theme.mail
                                title: "Mail auf dem Mac"
                                value: MacSystemService.mailFolderSize === undefined
                                       ? "Geschützt" : Format.byteText(MacSystemService.mailFolderSize)
                                detail: MacSystemService.mailFolderLocked
                                        ? "Größe sichtbar mit Festplattenvollzugriff für Clearnook."
                                        : "So viel Platz belegen E-Mails und Anhänge auf diesem Mac."
                                Component.onCompleted: valueText.objectName = "mailFolderSize"
                                BorderedButton {
                                    objectName: "fullDiskAccessButton"
                                    visible: MacSystemService.mailFolderLocked
                                    text: "Einstellungen …"
                                    onClicked: MacSystemService.openSystemSettings("com.apple.preference.security?Privacy_AllFiles")
                                }
                            }
                        }

                        SectionTitle {
                            text: "Große E-Mails"
                        }
                    }
                }

                // The card behind the rows, with its hairline and shadow. Drawn only over the
                // part of the list in view, in steps of 200, since a long lazy list may be taller
                // than any texture; its cut ends lie outside the view.
                Card {
                    id: listCard
                    objectName: "mailListCard"
                    parent: list.contentItem
                    z: -1
                    visible: list.count > 0
                    padding: 0
                    readonly property real rowsTop: list.headerItem ? list.headerItem.y + list.headerItem.height : 0
                    readonly property real rowsBottom: list.footerItem ? list.footerItem.y : rowsTop
                    readonly property real step: Math.floor(list.contentY / 200) * 200
                    x: list.columnX
                    width: list.columnWidth
                    y: Math.max(rowsTop, step - 200)
                    height: Math.max(0, Math.min(rowsBottom, step + list.height + 400) - y)
                }

                ListKeys {
                    id: mailKeys
                    list: list
                    onTicked: row => row.toggled()
                }

                delegate: MailRow {
                    required property var record
                    required property int index
                    required property bool chosen
                    objectName: "mailRow_" + record.id
                    x: list.columnX
                    width: list.columnWidth
                    message: record
                    first: index === 0
                    last: record.id === page.lastId
                    checked: chosen
                    onToggled: page.setSelected(record.id, !checked)
                }

                footer: Item {
                    width: list.width
                    implicitHeight: footColumn.implicitHeight + (list.count > 0 ? 16 : 0) + 24

                    ColumnLayout {
                        id: footColumn
                        x: list.columnX
                        y: list.count > 0 ? 16 : 0
                        width: list.columnWidth
                        spacing: 16

                        NoteCard {
                            objectName: "noLargeMails"
                            visible: list.count === 0
                            Layout.fillWidth: true
                            symbol: "checkmark.seal"
                            title: "Keine E-Mails über " + MacSystemService.mailMinimumMB + " MB"
                            text: "Im Eingang und bei den gesendeten E-Mails ist nichts Großes. Stell oben eine kleinere Grenze ein, um mehr zu sehen."
                            color: Theme.security
                        }
                        MailTip {}
                    }
                }
            }
        }
    }

    TrashBar {
        id: selectionBar
        objectName: "mailSelectionBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        count: page.selectedMails.length
        totalSize: page.selectionSum
        buttonText: "In den Papierkorb von Mail …"
        action: () => page.confirmDelete = true
    }

    ConfirmationDialog {
        id: deleteDialog
        objectName: "mailDeleteDialog"
        title: page.selectedMails.length + " E-Mails löschen?"
        message: "Mail legt sie in seinen Papierkorb. Achtung: Sie werden auch in deinem E-Mail-Konto (z. B. iCloud, Gmail) gelöscht und verschwinden auf allen Geräten."
        actionText: "In den Papierkorb von Mail"
        destructive: true
        onAccepted: page.deleteSelected()
        onClosed: page.confirmDelete = false
    }

    ConfirmationDialog {
        id: junkDialog
        objectName: "junkDialog"
        title: "Alle " + (MacSystemService.junkCount === undefined ? 0 : MacSystemService.junkCount) + " Werbe-E-Mails löschen?"
        message: "Alles im Ordner „Werbung“ wandert in den Papierkorb von Mail. Von dort kannst du es noch zurückholen."
        actionText: "In den Papierkorb von Mail"
        destructive: true
        onAccepted: MacSystemService.startDeletingJunk()
        onClosed: page.confirmJunk = false
    }

    SystemMessageAlert {
        id: messageAlert
    }
}
