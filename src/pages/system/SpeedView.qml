import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// "Beschleunigen": six live figures of the Mac, the twelve applications that use the most memory
// with a quit button each, and advice. While the page is shown it measures again 5 s after each
// measurement ends; leaving the page ends the loop.
Rectangle {
    id: page
    objectName: "speedView"

    readonly property int destination: Destination.Speed
    readonly property string title: "Beschleunigen"

    // The process group whose quit confirmation is open.
    property var pendingQuit: null
    // The clock of the uptime, read again whenever a measurement ends.
    property date now: new Date()

    readonly property var memory: MacSystemService.memory
    // The first 12 groups, largest first. A row is a place in that order, not a group: when
    // groups of about the same memory trade places between two passes, the rows show the new
    // order instead of being built anew, and the groups past the twelfth get no row at all.
    property var shownProcesses: []
    readonly property var noProcess: ({ key: "", name: "", bundleURL: undefined, memory: 0, cpu: 0, count: 0 })
    function readProcesses() {
        const groups = MacSystemService.processes
        const shown = []
        for (let row = 0; row < Math.min(12, groups.count); ++row)
            shown.push(groups.get(row))
        shownProcesses = shown
    }
    readonly property int uptimeDays: memory.bootDate !== undefined && memory.bootDate !== null
                                      ? Math.trunc((now.getTime() - memory.bootDate.getTime()) / 86400000) : 0
    readonly property bool restartAdvised: uptimeDays >= 8
    readonly property bool quitAdvised: memory.pressure > 1 || memory.usedFraction > 0.85
    readonly property bool diskAdvised: disk.usedFraction > 0.9

    readonly property alias disk: disk
    readonly property alias header: header
    readonly property alias refresh: refresh
    readonly property alias quitDialog: quitDialog
    readonly property alias messageAlert: messageAlert

    // Half away from zero.
    function rounded(value) {
        return value < 0 ? -Math.round(-value) : Math.round(value)
    }

    color: Theme.groupedBackground

    StorageReader {
        id: disk
    }

    // The refresh loop, bound to the page: a measurement, then 5 s after it ends the next.
    // Leaving the page stops the timer, so no measurement starts afterwards.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    property bool waitingForMeasurement: false
    function pass() {
        // One loop: appearing again while a pass is pending starts no second one.
        if (!onScreen || waitingForMeasurement || refresh.running)
            return
        disk.refresh()
        waitingForMeasurement = true
        MacSystemService.startMeasuring()
        // A measurement whose readings are all at hand ends before startMeasuring() returns; on
        // the page's first pass, made while it is being built, that is before the Connections
        // below listen, and the loop would wait for an end it never hears of.
        if (!MacSystemService.isMeasuring) {
            now = new Date()
            readProcesses()
            measurementEnded()
        }
    }
    function measurementEnded() {
        if (!waitingForMeasurement)
            return
        waitingForMeasurement = false
        if (onScreen)
            refresh.restart()
    }
    Timer {
        id: refresh
        interval: 5000
        repeat: false
        onTriggered: page.pass()
    }
    Connections {
        target: MacSystemService
        function onProcessesChanged() {
            page.readProcesses()
        }
        function onIsMeasuringChanged() {
            if (!MacSystemService.isMeasuring) {
                page.now = new Date()
                page.measurementEnded()
            }
        }
    }
    onOnScreenChanged: {
        if (onScreen) {
            pass()
        } else {
            refresh.stop()
            waitingForMeasurement = false
        }
    }
    Component.onCompleted: {
        readProcesses()
        if (onScreen)
            pass()
    }
    Component.onDestruction: refresh.stop()

    onPendingQuitChanged: pendingQuit !== null ? quitDialog.open() : quitDialog.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            objectName: "speedHeader"
            Layout.fillWidth: true
            symbol: Destinations.icon(Destination.Speed)
            color: Theme.speed
            value: page.rounded(page.memory.usedFraction * 100) + " %"
            caption: "Arbeitsspeicher belegt"
            explanation: "Zeigt ehrlich, was deinen Mac gerade bremst – und was wirklich hilft. Werte werden alle paar Sekunden aktualisiert."
            isBusy: MacSystemService.isMeasuring

            BorderedButton {
                objectName: "measureButton"
                prominent: true
                text: "Neu messen"
                enabled: !MacSystemService.isMeasuring
                onClicked: MacSystemService.startMeasuring()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.quaternaryLabel
        }

        PageScroll {
            objectName: "speedList"
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridLayout {
                id: gauges
                objectName: "gauges"
                Layout.fillWidth: true
                // From the width offered, not its own: a grid never narrower than its columns would
                // keep them when the window narrows.
                columns: Math.max(1, Math.floor((parent.width + 14) / (200 + 14)))
                columnSpacing: 14
                rowSpacing: 14

                SpeedGauge {
                    objectName: "memoryGauge"
                    symbol: "memorychip"
                    title: "Arbeitsspeicher"
                    value: Format.byteText(page.memory.used) + " von " + Format.byteText(page.memory.total)
                    tint: page.memory.usedFraction > 0.9 ? Theme.orange : Theme.security
                }
                SpeedGauge {
                    objectName: "pressureGauge"
                    symbol: "waveform.path.ecg"
                    title: "Speicherdruck"
                    value: page.memory.pressureText
                    tint: page.memory.pressure >= 4 ? Theme.red : page.memory.pressure >= 2 ? Theme.orange : Theme.security
                }
                SpeedGauge {
                    objectName: "swapGauge"
                    symbol: "arrow.left.arrow.right"
                    title: "Ausgelagert"
                    value: page.memory.swapUsed === 0 ? "Nichts" : Format.byteText(page.memory.swapUsed)
                    tint: page.memory.swapUsed > 4000000000 ? Theme.orange : Theme.security
                }
                SpeedGauge {
                    objectName: "processorGauge"
                    symbol: "cpu"
                    title: "Prozessor"
                    value: page.rounded(page.memory.load * 100) + " % ausgelastet"
                    tint: page.memory.load > 0.9 ? Theme.orange : Theme.security
                }
                SpeedGauge {
                    objectName: "uptimeGauge"
                    symbol: "clock.arrow.circlepath"
                    title: "Seit Neustart"
                    value: page.uptimeDays === 0 ? "Heute" : page.uptimeDays + " " + (page.uptimeDays === 1 ? "Tag" : "Tage")
                    tint: page.uptimeDays >= 8 ? Theme.orange : Theme.security
                }
                SpeedGauge {
                    objectName: "diskGauge"
                    symbol: "internaldrive"
                    title: "Festplatte"
                    value: Format.byteText(disk.available) + " frei"
                    tint: disk.usedFraction > 0.9 ? Theme.orange : Theme.security
                }
            }

            SectionTitle {
                text: "Braucht gerade am meisten"
            }
            Card {
                objectName: "processCard"
                Layout.fillWidth: true
                padding: 16

                ColumnLayout {
                    width: parent.width
                    spacing: 10

                    RowLayout {
                        objectName: "measuringLine"
                        visible: MacSystemService.processes.count === 0
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 8
                        ActivityIndicator {
                            size: 12
                        }
                        Text {
                            text: "Wird gemessen …"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            color: Theme.secondaryLabel
                        }
                    }
                    Repeater {
                        id: rows
                        objectName: "processRows"
                        model: page.shownProcesses.length
                        delegate: ColumnLayout {
                            id: entry
                            required property int index
                            // Undefined for a moment when the list shrinks, until this row goes.
                            readonly property var record: page.shownProcesses[index] ?? page.noProcess
                            objectName: "processEntry_" + record.name
                            Layout.fillWidth: true
                            spacing: 10

                            ProcessRow {
                                group: entry.record
                                quittable: MacSystemService.quittableProcessKeys.indexOf(entry.record.key) >= 0
                                onQuitRequested: group => page.pendingQuit = group
                            }
                            Rectangle {
                                objectName: "processDivider"
                                visible: entry.index < rows.count - 1
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Theme.quaternaryLabel
                            }
                        }
                    }
                }
            }

            SectionTitle {
                text: "Was wirklich hilft"
            }
            Card {
                objectName: "adviceCard"
                Layout.fillWidth: true

                ColumnLayout {
                    id: advice
                    width: parent.width
                    spacing: 14

                    SpeedTip {
                        objectName: "restartTip"
                        visible: page.restartAdvised
                        symbol: "arrow.clockwise"
                        tint: Theme.orange
                        title: "Neu starten"
                        text: "Dein Mac läuft seit " + page.uptimeDays + " Tagen. Ein Neustart räumt Arbeitsspeicher und hängende Hintergrundprozesse auf."
                    }
                    SpeedTip {
                        objectName: "quitTip"
                        visible: page.quitAdvised
                        symbol: "xmark.app"
                        tint: Theme.orange
                        title: "Programme beenden"
                        text: "Der Arbeitsspeicher ist knapp. Beende oben Programme, die du gerade nicht brauchst – vor allem Browser mit vielen Tabs."
                    }
                    SpeedTip {
                        objectName: "diskTip"
                        visible: page.diskAdvised
                        symbol: "internaldrive"
                        tint: Theme.orange
                        title: "Platz schaffen"
                        text: "Weniger als 10 % der Festplatte sind frei. Das macht macOS spürbar langsamer."
                        buttonText: "Zur Übersicht"
                        buttonName: "overviewTipButton"
                        onActivated: Router.selection = Destination.Overview
                    }
                    SpeedTip {
                        objectName: "backgroundTip"
                        symbol: "eye.slash"
                        tint: Theme.background
                        title: "Hintergrund-Programme prüfen"
                        text: "Jedes Programm, das sich beim Anmelden startet, kostet Tempo."
                        buttonText: "Ansehen"
                        buttonName: "backgroundTipButton"
                        onActivated: Router.selection = Destination.Background
                    }
                    SpeedTip {
                        objectName: "updatesTip"
                        symbol: "arrow.down.app"
                        tint: Theme.updates
                        title: "Aktuell bleiben"
                        text: "Updates beheben oft Fehler, die Programme langsam machen."
                        buttonText: "Prüfen"
                        buttonName: "updatesTipButton"
                        onActivated: Router.selection = Destination.Updates
                    }
                    SpeedTip {
                        objectName: "noRamCleanerTip"
                        symbol: "info.circle"
                        tint: Theme.secondaryLabel
                        title: "Kein „RAM aufräumen“"
                        text: "Programme, die angeblich Arbeitsspeicher freiräumen, bringen auf dem Mac nichts: macOS nutzt freien Arbeitsspeicher absichtlich als Zwischenspeicher. Clearnook verzichtet darauf."
                    }
                }
            }
        }
    }

    ConfirmationDialog {
        id: quitDialog
        objectName: "quitGroupDialog"
        title: page.pendingQuit !== null ? page.pendingQuit.name + " beenden?" : ""
        message: "Das Programm wird normal beendet und fragt selbst, falls etwas nicht gesichert ist."
        actionText: "Beenden"
        // Looked up afresh: the application may have ended or another may run by now.
        onAccepted: MacSystemService.quitProcessGroup(page.pendingQuit.bundleURL)
        onClosed: page.pendingQuit = null
    }

    SystemMessageAlert {
        id: messageAlert
    }
}
