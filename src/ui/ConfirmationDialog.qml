import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// A confirmation in the program's look: the title names what will happen, the message what it
// means, and two buttons offer "Abbrechen" and the action. The action is the default button
// (Return) and Escape cancels. Without `cancelText` it is an alert with its single button. A
// second action (the uninstaller's "for good" beside the Trash) comes first in the row, and
// "Abbrechen" then moves to its end.
//
//     ConfirmationDialog {
//         title: "Papierkorb endgültig leeren?"
//         message: "Das lässt sich nicht rückgängig machen."
//         actionText: "Endgültig löschen"
//         destructive: true
//         onAccepted: …
//     }
DialogFrame {
    id: dialog

    required title
    required property string message
    required property string actionText
    // The action removes something: its button is red.
    property bool destructive: false
    property string cancelText: "Abbrechen"
    // Empty: no second action.
    property string secondActionText: ""
    property bool secondDestructive: false
    // The buttons' object names, for tests and the end-to-end helpers.
    property string confirmButtonName: objectName !== "" ? objectName + "Confirm" : ""
    property string cancelButtonName: objectName !== "" ? objectName + "Cancel" : ""
    property string secondButtonName: objectName !== "" ? objectName + "Second" : ""
    // The second action's button was pressed; the dialog has closed.
    signal secondActionChosen()

    readonly property alias titleText: titleText
    readonly property alias messageText: messageText
    readonly property alias confirmButton: confirmButton
    readonly property alias cancelButton: cancelButton
    readonly property alias secondButton: secondButton

    // At least as wide as its buttons side by side, so that none sticks out past the edge.
    readonly property real buttonsWidth: buttonRow.implicitWidth + leftPadding + rightPadding
    width: Math.max(380, buttonsWidth)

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
            visible: text !== ""
            text: dialog.message
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
            wrapMode: Text.Wrap
        }
        GridLayout {
            id: buttonRow
            readonly property bool hasSecond: dialog.secondActionText !== ""

            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            rows: 1
            columnSpacing: 10

            BorderedButton {
                id: secondButton
                objectName: dialog.secondButtonName
                visible: parent.hasSecond
                Layout.column: parent.hasSecond ? 0 : 3
                Layout.minimumWidth: 72
                text: dialog.secondActionText
                tint: dialog.secondDestructive ? Theme.red : Theme.label
                onClicked: {
                    dialog.close()
                    dialog.secondActionChosen()
                }
            }
            BorderedButton {
                id: cancelButton
                objectName: dialog.cancelButtonName
                visible: dialog.cancelText !== ""
                Layout.column: parent.hasSecond ? 2 : 0
                Layout.minimumWidth: 72
                text: dialog.cancelText
                tint: Theme.label
                onClicked: dialog.reject()
            }
            BorderedButton {
                id: confirmButton
                objectName: dialog.confirmButtonName
                Layout.column: 1
                Layout.minimumWidth: 72
                text: dialog.actionText
                // The default button: filled.
                prominent: true
                tint: dialog.destructive ? Theme.red : Theme.accent
                onClicked: dialog.accept()
            }
        }
    }
}
