import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The uninstaller's confirmation: beside "Abbrechen" it offers both ways, for good (red, first)
// and into the Trash, which is the default button (Return).
DialogFrame {
    id: dialog
    objectName: "uninstallDialog"

    property string message
    signal permanentChosen()
    signal trashChosen()

    readonly property alias titleText: titleText
    readonly property alias messageText: messageText
    readonly property alias permanentButton: permanentButton
    readonly property alias trashButton: trashButton
    readonly property alias cancelButton: cancelButton

    // Wide enough for its three buttons side by side, so that none sticks out past the edge.
    width: Math.max(440, buttonRow.implicitWidth + leftPadding + rightPadding)
    onAccepted: trashChosen()

    contentItem: ColumnLayout {
        spacing: 10

        Text {
            id: titleText
            Layout.fillWidth: true
            text: dialog.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
            color: Theme.label
            wrapMode: Text.Wrap
        }
        Text {
            id: messageText
            objectName: "dialogMessage"
            Layout.fillWidth: true
            text: dialog.message
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
            wrapMode: Text.Wrap
        }
        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 10

            BorderedButton {
                id: permanentButton
                objectName: "uninstallPermanently"
                text: "Endgültig deinstallieren"
                tint: Theme.red
                onClicked: {
                    dialog.close()
                    dialog.permanentChosen()
                }
            }
            BorderedButton {
                id: trashButton
                objectName: "uninstallToTrash"
                text: "Nur in den Papierkorb"
                prominent: true
                tint: Theme.accent
                onClicked: dialog.accept()
            }
            BorderedButton {
                id: cancelButton
                objectName: "uninstallCancel"
                Layout.minimumWidth: 72
                text: "Abbrechen"
                tint: Theme.label
                onClicked: dialog.reject()
            }
        }
    }
}
