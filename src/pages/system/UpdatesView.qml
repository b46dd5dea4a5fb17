import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// "Updates": pending macOS updates and newer versions of installed applications, each with the
// way to its update. The page installs and starts nothing by itself: the check runs when the
// button is pressed, or when another part of the program runs it on the shared service.
Rectangle {
    id: page
    objectName: "updatesView"

    readonly property int destination: Destination.Updates
    readonly property string title: "Updates"

    readonly property int total: MacSystemService.appUpdates.count + MacSystemService.systemUpdates.count
    readonly property bool busy: MacSystemService.isCheckingUpdates || MacSystemService.isCheckingSystemUpdates
    readonly property string headerValue: !MacSystemService.hasCheckedUpdates ? "Updates"
                                          : total === 0 && !MacSystemService.isCheckingSystemUpdates ? "Alles aktuell"
                                          : String(total)
    readonly property string headerCaption: !MacSystemService.hasCheckedUpdates || total === 0 ? ""
                                            : total === 1 ? "Update verfügbar" : "Updates verfügbar"

    readonly property alias header: header
    readonly property alias checkButton: checkButton
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            objectName: "updatesHeader"
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Updates)
            color: Theme.updates
            value: page.headerValue
            caption: page.headerCaption
            explanation: "Prüft macOS, Programme aus dem App Store und Programme mit eigener Update-Funktion. Dazu werden nur die Kennungen der Programme an Apple bzw. die Hersteller geschickt."
            isBusy: page.busy

            BorderedButton {
                objectName: "appStoreButton"
                text: "App Store …"
                onClicked: MacSystemService.openAppStoreUpdates()
            }
            BorderedButton {
                id: checkButton
                objectName: "checkUpdatesButton"
                prominent: true
                text: MacSystemService.hasCheckedUpdates ? "Neu suchen" : "Suchen"
                enabled: !page.busy
                onClicked: MacSystemService.startUpdateCheck()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.quaternaryLabel
        }

        Loader {
            objectName: "updatesContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: MacSystemService.isCheckingUpdates ? busyView
                             : !MacSystemService.hasCheckedUpdates ? emptyView : results
        }
    }

    Component {
        id: busyView
        ScanningState {
            objectName: "updatesScanning"
            text: "Programme werden geprüft …"
            symbol: Destinations.icon(Destination.Updates)
            color: Theme.updates
        }
    }

    Component {
        id: emptyView
        EmptyState {
            objectName: "updatesEmpty"
            icon: Destinations.icon(Destination.Updates)
            text: "Klicke auf „Suchen“, um zu sehen, ob es für macOS und deine Programme Updates gibt."
        }
    }

    Component {
        id: results
        PageScroll {
            objectName: "updatesResults"

            SectionTitle {
                text: "macOS"
            }
            Card {
                objectName: "macosCard"
                Layout.fillWidth: true
                padding: 16
                RowLayout {
                    width: parent.width
                    spacing: 12
                    IconTile {
                        objectName: "macosTile"
                        Layout.alignment: Qt.AlignTop
                        symbol: "apple.logo"
                        color: Theme.updates
                        size: 38
                        isBusy: MacSystemService.isCheckingSystemUpdates
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        UpdateText {
                            objectName: "macosTitle"
                            whole: true
                            visible: MacSystemService.isCheckingSystemUpdates || MacSystemService.systemUpdateCheckFailed
                                     || MacSystemService.systemUpdates.count === 0
                            text: MacSystemService.isCheckingSystemUpdates ? "Wird bei Apple geprüft …"
                                  : MacSystemService.systemUpdateCheckFailed ? "Konnte nicht geprüft werden"
                                  : "macOS ist aktuell"
                            font.pixelSize: Theme.headlineSize
                            font.weight: Font.DemiBold
                        }
                        UpdateText {
                            objectName: "macosDetail"
                            whole: true
                            visible: MacSystemService.isCheckingSystemUpdates || MacSystemService.systemUpdateCheckFailed
                                     || MacSystemService.systemUpdates.count === 0
                            text: MacSystemService.isCheckingSystemUpdates ? "Das dauert manchmal eine Minute."
                                  : MacSystemService.systemUpdateCheckFailed ? "Bitte in den Systemeinstellungen nachsehen."
                                  : Platform.operatingSystemVersionString
                            font.pixelSize: Theme.calloutSize
                            color: Theme.secondaryLabel
                        }
                        Repeater {
                            objectName: "systemUpdateRows"
                            model: MacSystemService.isCheckingSystemUpdates || MacSystemService.systemUpdateCheckFailed
                                   ? null : MacSystemService.systemUpdates
                            delegate: ColumnLayout {
                                required property string title
                                required property bool needsRestart
                                objectName: "systemUpdate_" + title
                                Layout.fillWidth: true
                                spacing: 2
                                UpdateText {
                                    text: parent.title
                                    font.pixelSize: Theme.headlineSize
                                    font.weight: Font.DemiBold
                                }
                                UpdateText {
                                    objectName: "restartNote"
                                    whole: true
                                    visible: parent.needsRestart
                                    text: "Braucht einen Neustart"
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryLabel
                                }
                            }
                        }
                    }
                    BorderedButton {
                        objectName: "softwareUpdateButton"
                        Layout.alignment: Qt.AlignTop
                        controlSize: "small"
                        text: "Softwareupdate …"
                        onClicked: MacSystemService.openSystemSettings("com.apple.Software-Update-Settings.extension")
                    }
                }
            }

            SectionTitle {
                text: "Programme"
            }
            NoteCard {
                objectName: "allCurrentNote"
                Layout.fillWidth: true
                visible: MacSystemService.appUpdates.count === 0
                symbol: "checkmark.seal.fill"
                title: "Alle geprüften Programme sind aktuell"
                text: MacSystemService.checkedAppCount + " Programme geprüft."
                color: Theme.security
            }
            Card {
                objectName: "appUpdatesCard"
                Layout.fillWidth: true
                visible: MacSystemService.appUpdates.count > 0
                padding: 12
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    Repeater {
                        id: appRows
                        objectName: "appUpdateRows"
                        model: MacSystemService.appUpdates
                        delegate: ColumnLayout {
                            id: entry
                            required property int index
                            required property var record
                            objectName: "appUpdate_" + record.name
                            Layout.fillWidth: true
                            spacing: 0
                            AppUpdateRow {
                                update: entry.record
                            }
                            Rectangle {
                                objectName: "appUpdateDivider"
                                visible: entry.index < appRows.count - 1
                                Layout.fillWidth: true
                                Layout.leftMargin: 52
                                implicitHeight: 1
                                color: Theme.quaternaryLabel
                            }
                        }
                    }
                }
            }
            UpdateText {
                objectName: "openHint"
                whole: true
                visible: MacSystemService.appUpdates.count > 0
                text: "„Öffnen“ startet das Programm – dort findest du im Menü meist „Nach Updates suchen …“."
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
            }
            NoteCard {
                objectName: "notEverythingNote"
                Layout.fillWidth: true
                symbol: "info.circle"
                title: "Nicht alles lässt sich prüfen"
                text: MacSystemService.checkedAppCount + " Programme wurden geprüft. Programme mit eigenem Update-Dienst – etwa von Adobe, Google oder Microsoft – aktualisieren sich selbst; dafür gibt es keine öffentliche Abfrage."
                color: Theme.accent
            }
        }
    }

    SystemMessageAlert {
        id: messageAlert
    }
}
