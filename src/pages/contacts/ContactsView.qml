import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Contacts

// The contacts page: asks for access, scans on its first appearance and lists the groups of
// contacts that look like one person, one card per group; each group or all of them merge after
// a confirmation, and what a merge or a failed read has to say shows in the alert "Hinweis".
Rectangle {
    id: page
    objectName: "contactsView"

    readonly property int destination: Destination.Contacts
    readonly property string title: "Kontakte"

    // The group awaiting the single-merge confirmation (the model's record: a copy).
    property var pendingGroup: null
    property bool mergeAllAsked: false

    readonly property int status: ContactsService.status
    readonly property int groupCount: ContactsService.groups.count

    readonly property alias prompt: prompt
    readonly property alias denied: denied
    readonly property alias list: list
    readonly property alias mergeDialog: mergeDialog
    readonly property alias mergeAllDialog: mergeAllDialog
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    // The display name of a card: full name, company, else "Ohne Namen".
    function displayName(member) {
        return member ? member.name : ""
    }
    function mergeMessage(group) {
        if (!group)
            return ""
        const others = group.count - 1
        return "Alle Telefonnummern, E-Mail-Adressen und Anschriften werden in „" + group.mainName
                + "“ übernommen. " + (others === 1 ? "Der andere Eintrag wird"
                                                   : "Die " + others + " anderen Einträge werden")
                + " gelöscht. Das lässt sich nicht rückgängig machen."
    }

    // Each time the page comes on screen: the first scan, when access is there.
    readonly property bool onScreen: visible && Window.window !== null
    onOnScreenChanged: if (onScreen) appear()
    Component.onCompleted: if (onScreen) appear()

    // The list's refresh action, Ctrl+R or F5, while the list is shown.
    Shortcut {
        objectName: "contactsRefreshShortcut"
        sequences: ["Ctrl+R", "F5"]
        enabled: page.onScreen && ContactsService.isAuthorized
        onActivated: ContactsService.startScan()
    }
    function appear() {
        if (ContactsService.isAuthorized && !ContactsService.hasScanned)
            ContactsService.startScan()
    }

    onPendingGroupChanged: pendingGroup ? mergeDialog.open() : mergeDialog.close()
    onMergeAllAskedChanged: mergeAllAsked ? mergeAllDialog.open() : mergeAllDialog.close()

    PermissionPrompt {
        id: prompt
        objectName: "contactsPrompt"
        anchors.fill: parent
        visible: page.status === 0
        icon: "person.2.circle"
        title: "Doppelte Kontakte finden und zusammenführen"
        text: "Clearnook durchsucht alle deine Kontakte nach doppelt angelegten Einträgen – gleicher Name, gleiche Nummer oder gleiche E-Mail – und führt sie auf Wunsch zu einem Kontakt zusammen. Dafür braucht es Zugriff auf dein Adressbuch. Nichts wird hochgeladen oder weitergegeben – alles bleibt auf deinem Mac."
        buttonTitle: "Weiter"
        action: function () { ContactsService.startRequestingAccess() }
    }

    PermissionDenied {
        id: denied
        objectName: "contactsDenied"
        anchors.fill: parent
        visible: page.status !== 0 && page.status !== 3
        what: "Kontakte"
    }

    ListView {
        id: list
        objectName: "contactsList"
        anchors.fill: parent
        visible: ContactsService.isAuthorized
        model: ContactsService.groups
        spacing: 16
        topMargin: 24
        bottomMargin: 24
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // The summary grows above the first group when the groups arrive (the merge-all button
        // appears): a list shown from its top stays at its top.
        function keepTop() {
            if (!moving && contentY <= 0)
                positionViewAtBeginning()
        }

        readonly property real columnWidth: Math.max(0, Math.min(640, width - 56))

        header: Item {
            width: list.width
            height: headerColumn.implicitHeight + 16
            onHeightChanged: Qt.callLater(list.keepTop)

            ColumnLayout {
                id: headerColumn
                width: list.columnWidth
                x: (list.width - width) / 2
                spacing: 16

                Card {
                    Layout.fillWidth: true
                    padding: 16

                    RowLayout {
                        width: parent.width
                        spacing: 12

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Text {
                                objectName: "contactsTotal"
                                Layout.fillWidth: true
                                text: ContactsService.totalContacts + " Kontakte"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.headlineSize
                                font.weight: Font.DemiBold
                                color: Theme.label
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "contactsSummary"
                                Layout.fillWidth: true
                                // "Nothing found" only once a scan has finished.
                                text: page.groupCount > 0 ? page.groupCount + " mögliche Doppelte"
                                      : ContactsService.hasScanned ? "Keine Doppelten gefunden" : ""
                                visible: text !== ""
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.subheadlineSize
                                color: page.groupCount > 0 ? Theme.warm : Theme.accent
                                elide: Text.ElideRight
                            }
                        }
                        ActivityIndicator {
                            objectName: "contactsScanning"
                            visible: ContactsService.isScanning
                            running: visible
                        }
                        BorderedButton {
                            objectName: "contactsRefreshButton"
                            visible: !ContactsService.isScanning
                            symbol: "arrow.clockwise"
                            tint: Theme.label
                            Accessible.name: "Neu suchen"
                            onClicked: ContactsService.startScan()
                        }
                    }
                }

                BorderedButton {
                    objectName: "mergeAllButton"
                    visible: page.groupCount > 0
                    Layout.alignment: Qt.AlignLeft
                    symbol: "arrow.triangle.merge"
                    text: "Alle zusammenführen"
                    onClicked: page.mergeAllAsked = true
                }
            }
        }

        delegate: Item {
            id: section
            required property int index
            required property var record
            required property string id
            required property string reason
            required property var members

            width: list.width
            height: card.implicitHeight

            Card {
                id: card
                objectName: "contactGroup_" + section.index
                width: list.columnWidth
                x: (list.width - width) / 2
                padding: 16

                ColumnLayout {
                    width: parent.width
                    spacing: 8

                    Text {
                        objectName: "groupReason"
                        text: section.reason
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.subheadlineSize
                        font.weight: Font.DemiBold
                        color: Theme.secondaryLabel
                    }
                    Repeater {
                        model: section.members
                        delegate: ContactRow {
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            objectName: "contactRow_" + section.index + "_" + index
                            contact: modelData
                            isMain: index === 0
                        }
                    }
                    BorderedButton {
                        objectName: "mergeGroupButton_" + section.index
                        symbol: "arrow.triangle.merge"
                        text: "Zusammenführen"
                        font.pixelSize: Theme.subheadlineSize
                        font.weight: Font.DemiBold
                        onClicked: page.pendingGroup = section.record
                    }
                }
            }
        }
    }

    ConfirmationDialog {
        id: mergeDialog
        objectName: "mergeDialog"
        title: "Kontakte zusammenführen?"
        message: page.mergeMessage(page.pendingGroup)
        actionText: "Zu einem Kontakt zusammenführen"
        onAccepted: ContactsService.startMerge(page.pendingGroup)
        onClosed: page.pendingGroup = null
    }

    ConfirmationDialog {
        id: mergeAllDialog
        objectName: "mergeAllDialog"
        title: "Alle " + page.groupCount + " Gruppen zusammenführen?"
        message: "Doppelte Einträge werden gelöscht, ihre Angaben bleiben im zusammengeführten Kontakt erhalten. Das lässt sich nicht rückgängig machen."
        actionText: "Alle zusammenführen"
        onAccepted: ContactsService.startMergeAll()
        onClosed: page.mergeAllAsked = false
    }

    MessageAlert {
        id: messageAlert
        serviceMessage: ContactsService.lastMessage
        onDismissed: ContactsService.lastMessage = undefined
        // The sentence by name, for the end-to-end tests.
        Component.onCompleted: messageText.objectName = "contactsMessageText"
    }
}
