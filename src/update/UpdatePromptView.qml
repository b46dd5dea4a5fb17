import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Update

// The update sheet: the offered version, its notes as plain text, what an update does, and
// "Diese Version überspringen", "Später" (Escape) and "Jetzt aktualisieren" (Return). While an
// installation runs it shows its step with a spinner, and neither a key, a click outside nor a
// button does anything.
DialogFrame {
    id: sheet

    property QtObject updater: SelfUpdater
    readonly property bool installing: updater.isInstalling
    readonly property var release: updater.available

    readonly property alias titleText: titleText
    readonly property alias currentText: currentText
    readonly property alias notesText: notesText
    readonly property alias statusText: statusText
    readonly property alias progressText: progressText
    readonly property alias skipButton: skipButton
    readonly property alias laterButton: laterButton
    readonly property alias installButton: installButton

    objectName: "updatePrompt"
    width: 460
    padding: 24
    topPadding: 24
    // Return starts the update and leaves the sheet open; accept() would close it.
    returnAccepts: false
    escapeCancels: !installing
    onRejected: updater.showPrompt = false

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && !sheet.installing
        onActivated: sheet.updater.startInstall()
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            spacing: 14

            Tile3D {
                symbol: "arrow.down.app"
                color: Theme.updates
                size: 52
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    id: titleText
                    objectName: "updateTitle"
                    Layout.fillWidth: true
                    text: "Clearnook " + (sheet.release ? sheet.release.version : "") + " ist da"
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.title2Size
                    font.weight: Font.DemiBold
                    color: Theme.label
                    wrapMode: Text.Wrap
                }
                Text {
                    id: currentText
                    objectName: "updateCurrent"
                    Layout.fillWidth: true
                    text: "Du hast Version " + sheet.updater.currentVersion + "."
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryLabel
                }
            }
        }

        // The notes as they stand: markup shows as written and nothing is fetched. They scroll in
        // an area at most 180 high; the box adds its margin of 10 around it.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(notesText.implicitHeight, 180) + 20
            visible: sheet.release !== undefined && sheet.release !== null && sheet.release.notes !== ""
            radius: 10
            color: Theme.opacity(Theme.label, 0.05)

            ScrollView {
                anchors.fill: parent
                anchors.margins: 10
                ScrollBar.vertical.policy: notesText.implicitHeight > 180 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

                TextEdit {
                    id: notesText
                    objectName: "updateNotes"
                    width: sheet.availableWidth - 20
                    text: sheet.release ? sheet.release.notes : ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.label
                    selectionColor: Theme.accent
                }
            }
        }

        RowLayout {
            visible: sheet.installing
            spacing: 8

            ActivityIndicator {
                running: sheet.installing
                size: 14
            }
            Text {
                id: progressText
                objectName: "updateProgress"
                Layout.fillWidth: true
                text: sheet.updater.progress
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: Theme.secondaryLabel
            }
        }
        Text {
            id: statusText
            Layout.fillWidth: true
            visible: !sheet.installing
            text: "Clearnook lädt die neue Version, prüft, ob sie wirklich von dir signiert ist, ersetzt sich und startet neu."
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            BorderedButton {
                id: skipButton
                objectName: "updateSkip"
                text: "Diese Version überspringen"
                tint: Theme.label
                enabled: !sheet.installing
                onClicked: sheet.updater.skip()
            }
            Item {
                Layout.fillWidth: true
            }
            BorderedButton {
                id: laterButton
                objectName: "updateLater"
                text: "Später"
                tint: Theme.label
                enabled: !sheet.installing
                onClicked: sheet.updater.showPrompt = false
            }
            BorderedButton {
                id: installButton
                objectName: "updateInstall"
                text: "Jetzt aktualisieren"
                prominent: true
                enabled: !sheet.installing
                onClicked: sheet.updater.startInstall()
            }
        }
    }
}
