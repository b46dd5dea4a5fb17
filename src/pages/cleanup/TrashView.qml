import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    // Once per appearance: coming on screen while being made would otherwise measure twice.
    property bool appeared: false
    function appear() {
        if (appeared)
            return
        appeared = true
        MacCleanupService.startTrashScan()
        // While shown, what is put into the Trash elsewhere shows at once.
        MacCleanupService.watchTrash(page)
    }
    function disappear() {
        appeared = false
        MacCleanupService.unwatchTrash(page)
    }
    onOnScreenChanged: onScreen ? appear() : disappear()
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
                                // Emptied, it turns off under the keyboard's focus: the focus goes on
                                // to the Finder button beside it rather than nowhere.
                                onEnabledChanged: if (!enabled && activeFocus) openButton.forceActiveFocus(Qt.TabFocusReason)
                                onActiveFocusChanged: if (!activeFocus && !enabled && page.visible && !confirmDialog.visible)
                                                          openButton.forceActiveFocus(Qt.TabFocusReason)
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

    ConfirmationDialog {
        id: confirmDialog
        objectName: "confirmEmptyDialog"
        title: "Papierkorb endgültig leeren?"
        message: "Alles im Papierkorb wird gelöscht. Das lässt sich nicht rückgängig machen."
        actionText: "Endgültig löschen"
        destructive: true
        confirmButtonName: "confirmEmptyButton"
        cancelButtonName: "cancelEmptyButton"
        onAccepted: MacCleanupService.startEmptyingTrash()
        onClosed: {
            page.confirm = false
            // The focus comes back to the page: to the button that asked, or beside it once that
            // turned off.
            if (page.visible)
                (emptyButton.enabled ? emptyButton : openButton).forceActiveFocus(Qt.TabFocusReason)
        }
    }

    CleanupMessageAlert {
        id: messageAlert
        page: Destination.Trash
    }
}
