import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Clearnook.Ui
import Clearnook.Cleanup

// The Trash page: how much the Trash holds, opening it in the Finder and emptying it for good after
// a confirmation. The Trash is measured again every time the page appears; without Full Disk Access
// its figures stay unknown and a note explains how to grant the access.
Rectangle {
    id: page
    objectName: "trashView"

    // The sidebar destination this page belongs to.
    readonly property int destination: Destination.Trash
    readonly property string title: "Papierkorb"
    property bool confirm: false

    readonly property var trashSize: MacCleanupService.trashSize
    readonly property var trashCount: MacCleanupService.trashCount
    readonly property bool sizeKnown: trashSize !== undefined && trashSize !== null
    readonly property bool countKnown: trashCount !== undefined && trashCount !== null
    readonly property bool isEmpty: countKnown && trashCount === 0
    readonly property string headline: isEmpty ? "Leer" : !sizeKnown ? "Gefüllt" : Format.byteText(trashSize)
    readonly property string countLine: !countKnown ? "Was im Papierkorb liegt, belegt weiter Speicher."
                                        : trashCount > 0 ? trashCount + " Objekte im Papierkorb"
                                        : "Nichts zu tun – der Papierkorb ist leer."
    readonly property bool showsAccessNote: !sizeKnown && (!countKnown || trashCount > 0) && !MacCleanupService.isScanningTrash

    // On screen: visible inside a window. Each time it comes on screen it measures again.
    readonly property bool onScreen: visible && Window.window !== null
    // Once per appearance: coming on screen while being made would otherwise measure twice.
    property bool appeared: false
    function appear() {
        if (appeared)
            return
        appeared = true
        MacCleanupService.startTrashScan()
    }
    onOnScreenChanged: onScreen ? appear() : appeared = false
    Component.onCompleted: if (onScreen) appear()

    readonly property alias tile: tile
    readonly property alias headlineText: headlineText
    readonly property alias countText: countText
    readonly property alias openButton: openButton
    readonly property alias emptyButton: emptyButton
    readonly property alias accessNote: accessNote
    readonly property alias confirmDialog: confirmDialog
    readonly property alias messageAlert: messageAlert

    color: Theme.groupedBackground

    onConfirmChanged: confirm ? confirmDialog.open() : confirmDialog.close()

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 2 * column.padding
        ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            implicitWidth: scroll.availableWidth
            implicitHeight: column.implicitHeight + 2 * column.padding

            ColumnLayout {
                id: column
                readonly property real padding: 28
                // At most 640 wide, centred.
                width: Math.max(0, Math.min(640, scroll.availableWidth - 2 * padding))
                x: (scroll.availableWidth - width) / 2
                y: padding
                spacing: 20

                Card {
                    id: mainCard
                    objectName: "trashCard"
                    padding: 32

                    ColumnLayout {
                        width: parent.width
                        spacing: 18

                        IconTile {
                            id: tile
                            Layout.alignment: Qt.AlignHCenter
                            symbol: page.isEmpty ? "trash" : "trash.fill"
                            color: Theme.trash
                            size: 84
                            isBusy: MacCleanupService.isScanningTrash
                        }
                        NumericText {
                            id: headlineText
                            objectName: "trashHeadline"
                            Layout.alignment: Qt.AlignHCenter
                            text: page.headline
                            font.family: Theme.fontFamily
                            font.pixelSize: 44
                            font.weight: Font.Bold
                            color: Theme.label
                        }
                        Text {
                            id: countText
                            objectName: "trashCountLine"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: parent.width
                            text: page.countLine
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            color: Theme.secondaryLabel
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 12

                            BorderedButton {
                                id: openButton
                                objectName: "openTrashButton"
                                controlSize: "large"
                                tint: Theme.label
                                text: "Im Finder öffnen"
                                onClicked: MacCleanupService.openTrashInFinder()
                            }
                            BorderedButton {
                                id: emptyButton
                                objectName: "emptyTrashButton"
                                controlSize: "large"
                                prominent: true
                                text: "Papierkorb leeren …"
                                // Without a count it stays possible: the Finder empties what it finds.
                                enabled: !page.isEmpty
                                onClicked: page.confirm = true
                            }
                        }
                    }
                }

                NoteCard {
                    id: accessNote
                    objectName: "trashAccessNote"
                    visible: page.showsAccessNote
                    symbol: "lock.shield"
                    color: Theme.accent
                    title: "Größe wird von macOS geschützt"
                    text: "Leeren funktioniert trotzdem. Um die Größe zu sehen: Systemeinstellungen › Datenschutz & Sicherheit › Festplattenvollzugriff › Clearnook einschalten."
                }
            }
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "confirmEmptyDialog"
        title: "Papierkorb endgültig leeren?"
        readonly property string message: "Alles im Papierkorb wird gelöscht. Das lässt sich nicht rückgängig machen."
        readonly property alias confirmButton: confirmEmptyButton
        readonly property alias cancelButton: cancelEmptyButton
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape
        focus: true
        width: 380
        padding: 22
        topPadding: 20
        header: null
        footer: null
        onClosed: page.confirm = false

        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

        background: Item {
            DropShadow {
                anchors.fill: confirmBackground
                source: confirmBackground
                verticalOffset: 8
                radius: 24
                samples: 49
                color: Qt.rgba(0, 0, 0, 0.22)
                transparentBorder: true
            }
            ContinuousRect {
                id: confirmBackground
                anchors.fill: parent
                radius: 14
                color: Theme.cardBackground
                borderColor: Theme.opacity(Theme.label, 0.12)
                borderWidth: 1
            }
        }

        contentItem: ColumnLayout {
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: confirmDialog.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                color: Theme.label
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: confirmDialog.message
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: Theme.label
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 10

                BorderedButton {
                    id: cancelEmptyButton
                    objectName: "cancelEmptyButton"
                    text: "Abbrechen"
                    tint: Theme.label
                    onClicked: confirmDialog.close()
                }
                BorderedButton {
                    id: confirmEmptyButton
                    objectName: "confirmEmptyButton"
                    text: "Endgültig löschen"
                    tint: Theme.red
                    onClicked: {
                        confirmDialog.close()
                        MacCleanupService.startEmptyingTrash()
                    }
                }
            }
        }
    }

    MessageAlert {
        id: messageAlert
    }
}
