import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// A confirmation in the program's look: the title names what will happen, the message what it
// means, and two buttons offer "Abbrechen" and the action. The action is the default button
// (Return) and Escape cancels. Without `cancelText` it is an alert with its single button.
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
    // The buttons' object names, for tests and the end-to-end helpers.
    property string confirmButtonName: objectName !== "" ? objectName + "Confirm" : ""
    property string cancelButtonName: objectName !== "" ? objectName + "Cancel" : ""

    readonly property alias titleText: titleText
    readonly property alias messageText: messageText
    readonly property alias confirmButton: confirmButton
    readonly property alias cancelButton: cancelButton

    width: 380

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
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 10

            BorderedButton {
                id: cancelButton
                objectName: dialog.cancelButtonName
                visible: dialog.cancelText !== ""
                Layout.minimumWidth: 72
                text: dialog.cancelText
                tint: Theme.label
                onClicked: dialog.reject()
            }
            BorderedButton {
                id: confirmButton
                objectName: dialog.confirmButtonName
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
