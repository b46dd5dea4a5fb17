import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// "Malware-Check": the six protection checks of macOS as tiles, the serious findings of the review
// as cards and the harmless ones folded away, and a note that this is no virus scanner. The page
// starts nothing by itself; its button runs the check on the shared service.
Rectangle {
    id: page
    objectName: "securityView"

    readonly property int destination: Destination.Security
    readonly property string title: "Malware-Check"

    // The finding whose removal awaits confirmation.
    property var pending: null
    // The harmless group starts folded whenever the page is built.
    property bool harmlessExpanded: false

    readonly property bool hasScanned: MacSystemService.hasScannedSecurity
    readonly property int seriousCount: MacSystemService.seriousFindings.count
    readonly property string headline: !hasScanned ? "Malware-Check"
                                        : seriousCount === 0 ? "Alles in Ordnung"
                                        : seriousCount + (seriousCount === 1 ? " Auffälligkeit" : " Auffälligkeiten")

    readonly property alias header: header
    readonly property alias scanButton: scanButton
    readonly property alias removeDialog: removeDialog
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    onPendingChanged: pending !== null ? removeDialog.open() : removeDialog.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            objectName: "securityHeader"
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Security)
            color: Theme.security
            value: page.headline
            caption: ""
            explanation: "Prüft die Schutzfunktionen von macOS, alle Programme, die sich selbst starten, und deine installierten Programme auf beschädigte Signaturen und bekannte Adware."
            isBusy: MacSystemService.isScanningSecurity

            BorderedButton {
                id: scanButton
                objectName: "securityScanButton"
                prominent: true
                text: page.hasScanned ? "Neu prüfen" : "Prüfen"
                enabled: !MacSystemService.isScanningSecurity
                onClicked: MacSystemService.startSecurityScan()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.quaternaryLabel
        }

        ScanningState {
            objectName: "securityScanning"
            visible: MacSystemService.isScanningSecurity
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: MacSystemService.securityProgress
            symbol: Destinations.icon(Destination.Security)
            color: Theme.security
        }

        EmptyState {
            objectName: "securityEmpty"
            visible: !MacSystemService.isScanningSecurity && !page.hasScanned
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: Destinations.icon(Destination.Security)
            text: "Klicke auf „Prüfen“. Das dauert etwa eine Minute und verändert nichts."
        }

        PageScroll {
            objectName: "securityResults"
            visible: !MacSystemService.isScanningSecurity && page.hasScanned
            Layout.fillWidth: true
            Layout.fillHeight: true

            SectionTitle {
                text: "Schutz von macOS"
            }

            GridLayout {
                id: grid
                objectName: "checkGrid"
                Layout.fillWidth: true
                columns: Math.max(1, Math.floor((parent.width + columnSpacing) / (280 + columnSpacing)))
                columnSpacing: 14
                rowSpacing: 14

                Repeater {
                    model: MacSystemService.checks
                    delegate: Card {
                        id: tile
                        required property var modelData
                        objectName: "check_" + modelData.title
                        readonly property bool isOK: modelData.isOK
                        // A check whose tool gave no answer is neither on nor off.
                        readonly property bool isKnown: modelData.isKnown
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 280
                        padding: 16

                        content: RowLayout {
                            width: parent.width
                            spacing: 12

                            SymbolIcon {
                                objectName: "checkMark"
                                Layout.alignment: Qt.AlignTop
                                name: tile.isOK ? "checkmark.circle.fill"
                                      : tile.isKnown ? "exclamationmark.circle.fill" : "questionmark.circle.fill"
                                color: tile.isOK ? Theme.security : tile.isKnown ? Theme.orange : Theme.secondaryLabel
                                size: Theme.title2Size
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 3
                                Text {
                                    Layout.fillWidth: true
                                    text: tile.modelData.title
                                    wrapMode: Text.Wrap
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.headlineSize
                                    font.weight: Font.DemiBold
                                    color: Theme.label
                                }
                                Text {
                                    objectName: "checkDetail"
                                    Layout.fillWidth: true
                                    text: tile.modelData.detail
                                    wrapMode: Text.Wrap
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.calloutSize
                                    color: Theme.secondaryLabel
                                }
                            }
                        }
                    }
                }
            }

            SectionTitle {
                text: "Programme und Startobjekte"
            }

            NoteCard {
                objectName: "nothingSuspicious"
                visible: page.seriousCount === 0
                Layout.fillWidth: true
                symbol: "checkmark.shield.fill"
                title: "Nichts Verdächtiges gefunden"
                text: "Alle Programme und Startobjekte sind ordentlich signiert, und keines passt zu bekannter Mac-Adware."
                color: Theme.security
            }

            Repeater {
                model: MacSystemService.seriousFindings
                delegate: FindingCard {
                    required property var record
                    objectName: "findingCard_" + record.name
                    finding: record
                    onRemoveRequested: finding => page.pending = finding
                }
            }

            Card {
                objectName: "harmlessGroup"
                visible: MacSystemService.harmlessFindings.count > 0
                Layout.fillWidth: true
                padding: 16

                content: ColumnLayout {
                    width: parent.width
                    spacing: 0

                    AbstractButton {
                        id: harmlessToggle
                        objectName: "harmlessToggle"
                        Layout.fillWidth: true
                        implicitHeight: toggleRow.implicitHeight
                        onClicked: page.harmlessExpanded = !page.harmlessExpanded
                        contentItem: RowLayout {
                            id: toggleRow
                            spacing: 6
                            SymbolIcon {
                                name: "chevron.right"
                                color: Theme.secondaryLabel
                                size: Theme.calloutSize
                                rotation: page.harmlessExpanded ? 90 : 0
                                Behavior on rotation { NumberAnimation { duration: 120 } }
                            }
                            Text {
                                objectName: "harmlessLabel"
                                Layout.fillWidth: true
                                text: MacSystemService.harmlessFindings.count + " harmlose Hinweise"
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.headlineSize
                                font.weight: Font.DemiBold
                                color: Theme.label
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "harmlessRows"
                        visible: page.harmlessExpanded
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        spacing: 10
                        Repeater {
                            model: MacSystemService.harmlessFindings
                            delegate: FindingRow {
                                required property var record
                                objectName: "findingRow_" + record.name
                                finding: record
                                onRemoveRequested: finding => page.pending = finding
                            }
                        }
                    }
                }
            }

            NoteCard {
                Layout.fillWidth: true
                symbol: "info.circle"
                title: "Gut zu wissen"
                text: "Clearnook ersetzt keinen Virenscanner. Den eingebauten Schutz von macOS (XProtect) hält Apple automatisch aktuell – er entfernt bekannte Schadprogramme selbst. Clearnook hilft dir, Unerwartetes zu finden. Wenn du dir bei einem Eintrag unsicher bist, lass ihn lieber stehen."
                color: Theme.accent
            }
        }
    }

    ConfirmationDialog {
        id: removeDialog
        objectName: "removeFindingDialog"
        title: page.pending !== null ? "„" + page.pending.name + "“ in den Papierkorb legen?" : ""
        // An application is not quit first; only a launch item's job is stopped.
        message: page.pending !== null && page.pending.isApp
                 ? "Es wird in den Papierkorb gelegt. Solange du den Papierkorb nicht leerst, kannst du es zurückholen."
                 : "Es wird angehalten und in den Papierkorb gelegt. Solange du den Papierkorb nicht leerst, kannst du es zurückholen."
        actionText: "In den Papierkorb legen"
        destructive: true
        onAccepted: if (page.pending !== null) MacSystemService.startRemovingFinding(page.pending)
        onClosed: page.pending = null
    }

    SystemMessageAlert {
        id: messageAlert
    }
}
