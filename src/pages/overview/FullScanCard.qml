import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Watch

// The full-scan card: one button runs six checks at once; each row then shows its progress and,
// when its own check is done, one summary line and a way to its page. The run itself belongs to
// FullScan, so leaving the page and coming back shows the same run.
Card {
    id: card
    objectName: "fullScanCard"

    readonly property alias scanButton: scanButton
    readonly property alias stepList: stepList

    // A card counts as appearing when it is made and whenever its window is shown again.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) FullScan.cardAppeared()
    Component.onCompleted: if (onScreen) FullScan.cardAppeared()

    Connections {
        target: Router
        enabled: card.onScreen
        function onRequestFullScanChanged() { FullScan.requestChanged() }
    }

    ColumnLayout {
        width: parent.width
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Tile3D {
                objectName: "fullScanTile"
                symbol: "sparkle.magnifyingglass"
                color: Theme.accent
                size: 46
                isBusy: FullScan.isRunning
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "fullScanTitle"
                    Layout.fillWidth: true
                    text: FullScan.title
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.title3Size
                    font.weight: Font.DemiBold
                    color: Theme.label
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "fullScanSubtitle"
                    Layout.fillWidth: true
                    text: FullScan.subtitle
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryLabel
                    wrapMode: Text.Wrap
                }
            }
            BorderedButton {
                id: scanButton
                objectName: "fullScanButton"
                prominent: true
                controlSize: "large"
                symbol: "play.fill"
                text: FullScan.buttonText
                enabled: !FullScan.isRunning
                // Six points more than a large button's own.
                leftPadding: 22
                rightPadding: 22
                onClicked: FullScan.startRun()
            }
        }

        ColumnLayout {
            id: stepList
            objectName: "fullScanSteps"
            visible: FullScan.showsSteps
            Layout.fillWidth: true
            spacing: 0

            Repeater {
                model: FullScan.steps

                ColumnLayout {
                    id: stepRow
                    required property var modelData
                    required property int index
                    objectName: "fullScanStep_" + Destinations.rawValue(modelData.destination)
                    Layout.fillWidth: true
                    spacing: 0

                    Rectangle {
                        visible: stepRow.index > 0
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.quaternaryLabel
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 12

                        Tile3D {
                            symbol: Destinations.icon(stepRow.modelData.destination)
                            color: Destinations.colors[stepRow.modelData.destination]
                            size: 28
                        }
                        Text {
                            Layout.preferredWidth: 120
                            text: stepRow.modelData.title
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.Medium
                            color: Theme.label
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "stepWaiting"
                            visible: stepRow.modelData.phase === "waiting"
                            Layout.fillWidth: true
                            text: "Noch nicht geprüft"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.calloutSize
                            color: Theme.tertiaryLabel
                            elide: Text.ElideRight
                        }
                        RowLayout {
                            visible: stepRow.modelData.phase === "running"
                            Layout.fillWidth: true
                            spacing: 6
                            ActivityIndicator {
                                size: 12
                                running: parent.visible
                            }
                            Text {
                                objectName: "stepProgress"
                                Layout.fillWidth: true
                                text: stepRow.modelData.progress
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.calloutSize
                                color: Theme.secondaryLabel
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        RowLayout {
                            visible: stepRow.modelData.phase === "done"
                            Layout.fillWidth: true
                            spacing: 6
                            readonly property color tone: stepRow.modelData.ok ? Theme.green : Theme.orange
                            SymbolIcon {
                                name: stepRow.modelData.ok ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                                filled: true
                                color: parent.tone
                                size: Theme.calloutSize
                            }
                            Text {
                                objectName: "stepResult"
                                Layout.fillWidth: true
                                text: stepRow.modelData.result
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.calloutSize
                                color: parent.tone
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        BorderedButton {
                            objectName: "stepOpen"
                            visible: stepRow.modelData.phase === "done"
                            controlSize: "small"
                            text: "Ansehen"
                            onClicked: Router.selection = stepRow.modelData.destination
                        }
                    }
                }
            }
        }
    }
}
