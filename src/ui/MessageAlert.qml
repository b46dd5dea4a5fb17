import QtQuick
import Clearnook.Ui

// The alert "Hinweis" over a service's message: open while the message is set (an empty text
// counts as set), centred in the window. However it is closed (its "OK", Return or Escape) it
// announces dismissed(), on which the page clears the service's message, so the same text never
// shows twice; a later message opens it again. Any page can carry one for any service:
//
//     MessageAlert {
//         serviceMessage: MacCleanupService.message
//         onDismissed: MacCleanupService.message = undefined
//     }
ConfirmationDialog {
    id: alert

    // The service's message: a text, or undefined or null while there is none.
    required property var serviceMessage
    readonly property bool hasMessage: serviceMessage !== undefined && serviceMessage !== null
    readonly property alias okButton: alert.confirmButton

    signal dismissed()

    objectName: "messageAlert"
    title: "Hinweis"
    // Empty while the alert closes after the message was cleared elsewhere.
    message: hasMessage ? String(serviceMessage) : ""
    actionText: "OK"
    cancelText: ""
    confirmButtonName: "messageOkButton"
    width: 360

    // Opens only once the alert has a window to appear in.
    function update() {
        if (hasMessage && parent !== null) {
            if (!visible)
                open()
        } else if (!hasMessage && visible) {
            close()
        }
    }

    onHasMessageChanged: update()
    onParentChanged: update()
    Component.onCompleted: update()
    onClosed: {
        if (hasMessage)
            dismissed()
    }
}
