import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Watch

// What the menu-bar panel shows: storage and memory meters, six shortcuts into the main window,
// hiding the item and quitting, 290 points wide. Its figures are read when it is made, when it is
// shown and every 3 s while it is shown.
Item {
    id: panel

    // Whether the panel is on screen: its figures are read only then.
    property bool shown: true
    signal closeRequested()

    implicitWidth: 290
    implicitHeight: column.implicitHeight + 32

    StoredSetting { id: showInMenuBar; key: "Menüleiste"; defaultValue: true }
    StorageReader { id: storage }
    MemoryReader { id: memory }

    function refresh() {
        storage.refresh()
        memory.refresh()
    }
    onShownChanged: if (shown) refresh()

    Timer {
        interval: 3000
        repeat: true
        running: panel.shown
        onTriggered: panel.refresh()
    }

    component Meter: ColumnLayout {
        id: meter
        property string title
        property string value
        property string detail
        property real fraction
        property color tint
        spacing: 5
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: meter.objectName + "Title"
                text: meter.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            DigitText {
                objectName: meter.objectName + "Value"
                text: meter.value
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
            }
        }
        ProgressBar {
            id: bar
            objectName: meter.objectName + "Bar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: meter.fraction
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Theme.opacity(Theme.label, 0.08)
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    objectName: meter.objectName + "Fill"
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: meter.tint
                }
            }
        }
        Text {
            objectName: meter.objectName + "Detail"
            text: meter.detail
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.opacity(Theme.label, 0.1)
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: 290 - 32
        spacing: 14

        RowLayout {
            spacing: 10
            SymbolIcon {
                name: "sparkles"
                size: Theme.title2Size
                color: Theme.accent
            }
            ColumnLayout {
                spacing: 1
                Text {
                    text: "Clearnook"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                Text {
                    text: "Platz schaffen auf deinem Mac"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryLabel
                }
            }
        }

        Meter {
            objectName: "storageMeter"
            title: "Speicher"
            value: Format.byteText(storage.available) + " frei"
            detail: "von " + Format.byteText(storage.total)
            fraction: storage.usedFraction
            tint: MenuBarFigures.storageCritical(storage.usedFraction) ? Theme.red : Theme.accent
        }

        Meter {
            objectName: "memoryMeter"
            title: "Arbeitsspeicher"
            value: MenuBarFigures.memoryValue(memory.usedFraction)
            detail: "Auslastung: " + memory.pressureText
            fraction: memory.usedFraction
            tint: {
                const level = MenuBarFigures.memoryLevel(memory.pressure)
                return level === 2 ? Theme.red : level === 1 ? Theme.orange : Theme.speed
            }
        }

        Divider {}

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Repeater {
                model: MenuBarFigures.shortcuts()

                delegate: AbstractButton {
                    id: shortcut
                    required property var modelData
                    readonly property int page: modelData
                    objectName: "panelShortcut_" + Destinations.rawValue(page)
                    text: Destinations.title(page)
                    Layout.fillWidth: true
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    topPadding: 5
                    bottomPadding: 5
                    leftPadding: 6
                    rightPadding: 6

                    background: Rectangle {
                        radius: 6
                        color: shortcut.hovered ? Theme.opacity(Theme.label, 0.06) : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        SidebarTile {
                            symbol: Destinations.icon(shortcut.page)
                            color: Destinations.colors[shortcut.page]
                        }
                        Text {
                            text: shortcut.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            color: Theme.label
                        }
                        Item { Layout.fillWidth: true }
                        SymbolIcon {
                            name: "chevron.right"
                            size: Theme.captionSize
                            color: Theme.tertiaryLabel
                        }
                    }

                    // Select the page, show the window and bring the program forward, in this order.
                    onClicked: {
                        Router.selection = shortcut.page
                        MenuBarFigures.showMainWindow()
                        panel.closeRequested()
                    }
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true

            AbstractButton {
                id: hideButton
                objectName: "panelHide"
                text: "Symbol ausblenden"
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                contentItem: Text {
                    text: hideButton.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: hideButton.hovered ? Theme.accent : Theme.label
                }
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: "Wieder einblenden: im Menü Clearnook › Symbol in der Menüleiste"
                onClicked: {
                    showInMenuBar.value = false
                    panel.closeRequested()
                }
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: quitButton
                objectName: "panelQuit"
                text: "Beenden"
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                contentItem: Text {
                    text: quitButton.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: quitButton.hovered ? Theme.accent : Theme.label
                }
                onClicked: Qt.quit()
            }
        }
    }

}
