import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The panel at the foot of the sidebar: how full the home volume is, with the tester badge of
// a personal test build above. It reads the figures when it is made, again at once whenever
// it is shown, and every 20 s while it stays visible.
Item {
    id: footer

    property StorageReader storage: StorageReader {}
    readonly property color tint: storage.usedFraction > 0.9 ? Theme.orange : Theme.accent
    readonly property string figures: Format.byteText(storage.available) + " frei von "
                                      + Format.byteText(storage.total)

    implicitWidth: panel.implicitWidth + 20
    implicitHeight: panel.implicitHeight + 20

    // A window closed to the menu bar keeps its items visible: its own visibility counts too.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: if (onScreen) storage.refresh()

    Timer {
        interval: 20000
        repeat: true
        running: footer.onScreen
        onTriggered: footer.storage.refresh()
    }

    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: 10
        implicitWidth: column.implicitWidth + 28
        implicitHeight: column.implicitHeight + 28
        radius: Theme.smallRadius
        color: Theme.opacity(Theme.controlBackground, 0.75)

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 14
            spacing: 6

            TesterBadge {
                objectName: "footerBadge"
                compact: true
                Layout.maximumWidth: column.width
            }

            RowLayout {
                objectName: "storageLine"
                Layout.fillWidth: true

                SymbolIcon {
                    name: "internaldrive"
                    color: Theme.secondaryLabel
                    size: Theme.captionSize
                }
                Text {
                    text: "Mac-Speicher"
                    color: Theme.label
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            ProgressBar {
                id: bar
                Layout.fillWidth: true
                from: 0
                to: 1
                value: footer.storage.usedFraction
                background: Rectangle {
                    implicitHeight: 6
                    radius: 3
                    color: Theme.opacity(Theme.label, 0.08)
                }
                contentItem: Item {
                    implicitHeight: 6
                    Rectangle {
                        objectName: "storageFill"
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 3
                        color: footer.tint
                    }
                }
            }

            Text {
                objectName: "storageFigures"
                Layout.fillWidth: true
                text: footer.figures
                color: Theme.secondaryLabel
                font.pixelSize: Theme.caption2Size
                elide: Text.ElideRight
            }
        }
    }
}
