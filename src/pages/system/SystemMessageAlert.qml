import QtQuick
import Clearnook.Ui
import Clearnook.System

// The system service's message in the alert "Hinweis". The message lives in the service: one set
// while no system page is shown appears on the next one that carries this alert.
MessageAlert {
    objectName: "systemMessageAlert"
    serviceMessage: MacSystemService.message
    onDismissed: MacSystemService.message = undefined
    // The sentence by name, for the end-to-end tests.
    Component.onCompleted: messageText.objectName = "systemMessageText"
}
