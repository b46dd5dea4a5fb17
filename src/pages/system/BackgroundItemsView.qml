import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// "Versteckte Programme": hidden applications running now, the user's own launch items and the
// system-wide ones. Quitting an application and removing one of the user's launch items each ask
// first; any launch item can be shown in the Finder. The page scans once per run by itself.
Rectangle {
    id: page
    objectName: "backgroundItemsView"

    readonly property int destination: Destination.Background
    readonly property string title: "Versteckte Programme"

    // The launch item and the application whose confirmation is open.
    property var pendingItem: null
    property var pendingQuit: null

    readonly property bool hasScanned: MacSystemService.hasScannedBackground
    readonly property var launchItems: MacSystemService.launchItems
    readonly property var hiddenApps: MacSystemService.hiddenApps

    readonly property alias header: header
    readonly property alias removeDialog: removeDialog
    readonly property alias quitDialog: quitDialog
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    Component.onCompleted: if (!MacSystemService.hasScannedBackground) MacSystemService.startBackgroundScan()

    onPendingItemChanged: pendingItem !== null ? removeDialog.open() : removeDialog.close()
    onPendingQuitChanged: pendingQuit !== null ? quitDialog.open() : quitDialog.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            objectName: "backgroundHeader"
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Background)
            color: Theme.background
            value: page.hasScanned ? String(page.launchItems.count + page.hiddenApps.count) : "Versteckte Programme"
            caption: page.hasScanned ? "im Hintergrund" : ""
            explanation: "Programme ohne Fenster: Sie laufen unsichtbar oder starten sich beim Anmelden selbst. Die meisten sind nützlich – etwa für Updates oder die Menüleiste."
            isBusy: MacSystemService.isScanningBackground

            BorderedButton {
                objectName: "loginItemsButton"
                tint: Theme.label
                text: "Anmeldeobjekte …"
                onClicked: MacSystemService.openSystemSettings("com.apple.LoginItems-Settings.extension")
            }
            BorderedButton {
                objectName: "rescanButton"
                prominent: true
                text: "Neu prüfen"
                enabled: !MacSystemService.isScanningBackground
                onClicked: MacSystemService.startBackgroundScan()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.quaternaryLabel
        }

        ScanningState {
            objectName: "backgroundScanning"
            visible: !page.hasScanned
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: "Wird gesucht …"
            symbol: Destinations.icon(Destination.Background)
            color: Theme.background
        }

        PageScroll {
            objectName: "backgroundList"
            visible: page.hasScanned
            Layout.fillWidth: true
            Layout.fillHeight: true

            SystemSection {
                title: "Laufen gerade unsichtbar"
                note: "Programme in der Menüleiste oder ganz ohne Fenster. Beenden ist harmlos – beim nächsten Anmelden starten sie eventuell wieder."

                Text {
                    objectName: "noHiddenApps"
                    visible: page.hiddenApps.count === 0
                    text: "Keine."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryLabel
                }
                Repeater {
                    model: page.hiddenApps
                    delegate: RowLayout {
                        id: appRow
                        required property var record
                        objectName: "hiddenApp_" + record.name
                        Layout.fillWidth: true
                        spacing: 12

                        AppIcon {
                            url: appRow.record.bundleURL !== undefined ? appRow.record.bundleURL : ""
                            fallback: "gearshape.2"
                            size: 30
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: appRow.record.name
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                font.weight: Font.Medium
                                color: Theme.label
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "hiddenAppKind"
                                Layout.fillWidth: true
                                text: appRow.record.parentApp !== undefined ? "Gehört zu " + appRow.record.parentApp
                                      : appRow.record.isMenuBar ? "In der Menüleiste" : "Ohne Fenster"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryLabel
                                elide: Text.ElideRight
                            }
                        }
                        BorderedButton {
                            objectName: "quitButton_" + appRow.record.name
                            controlSize: "small"
                            tint: Theme.label
                            text: "Beenden …"
                            onClicked: page.pendingQuit = appRow.record
                        }
                    }
                }
            }

            SystemSection {
                objectName: "userItemsSection"
                title: "Starten automatisch · nur für dich"
                note: "Liegen in deinem Benutzerordner. Du kannst sie entfernen – sie landen im Papierkorb."

                Text {
                    objectName: "noUserItems"
                    visible: MacSystemService.userLaunchItems.count === 0
                    text: "Keine."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryLabel
                }
                Repeater {
                    model: MacSystemService.userLaunchItems
                    delegate: LaunchItemRow {
                        required property var record
                        item: record
                        removable: true
                        onRemoveRequested: item => page.pendingItem = item
                    }
                }
            }

            SystemSection {
                objectName: "systemItemsSection"
                title: "Starten automatisch · für alle Benutzer"
                note: "Von installierten Programmen eingerichtet. Zum Entfernen braucht macOS dein Admin-Passwort – am sichersten über die Deinstallation des Programms."

                Text {
                    objectName: "noSystemItems"
                    visible: MacSystemService.systemLaunchItems.count === 0
                    text: "Keine."
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryLabel
                }
                Repeater {
                    model: MacSystemService.systemLaunchItems
                    delegate: LaunchItemRow {
                        required property var record
                        item: record
                    }
                }
            }

            NoteCard {
                Layout.fillWidth: true
                symbol: "person.badge.key"
                title: "Anmeldeobjekte"
                text: "Welche Programme beim Anmelden starten und im Hintergrund arbeiten dürfen, stellst du in den Systemeinstellungen unter Allgemein › Anmeldeobjekte & Erweiterungen ein."
                color: Theme.accent
            }
        }
    }

    ConfirmationDialog {
        id: removeDialog
        objectName: "removeItemDialog"
        title: page.pendingItem !== null ? "„" + page.pendingItem.label + "“ entfernen?" : ""
        message: page.pendingItem !== null
                 ? "Das Startobjekt von " + page.pendingItem.ownerName + " wird angehalten und startet nicht mehr automatisch. Das Programm selbst bleibt installiert. Du kannst die Datei aus dem Papierkorb zurückholen."
                 : ""
        actionText: "Anhalten und in den Papierkorb"
        destructive: true
        onAccepted: MacSystemService.startRemovingLaunchItem(page.pendingItem.plist, page.pendingItem.label)
        onClosed: page.pendingItem = null
    }

    ConfirmationDialog {
        id: quitDialog
        objectName: "quitAppDialog"
        title: page.pendingQuit !== null ? page.pendingQuit.name + " beenden?" : ""
        message: "Das Programm wird normal beendet und fragt selbst, falls etwas nicht gesichert ist."
        actionText: "Beenden"
        onAccepted: MacSystemService.quitApp(page.pendingQuit.pid, page.pendingQuit.startTicks)
        onClosed: page.pendingQuit = null
    }

    SystemMessageAlert {
        id: messageAlert
    }
}
