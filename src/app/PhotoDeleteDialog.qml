import QtQuick
import Clearnook.Ui
import Clearnook.App
import Clearnook.Photos

// The photo library's question before it deletes: the number of objects, „Löschen“ (Return) and
// „Nicht erlauben“ (Escape).
ConfirmationDialog {
    id: dialog
    objectName: "photosDeleteDialog"

    // The count of the question shown; it stays while the dialog closes.
    property int count: 0

    title: dialog.count === 1 ? "Darf „Clearnook“ dieses Objekt löschen?"
                              : "Darf „Clearnook“ diese " + dialog.count + " Objekte löschen?"
    message: "Gelöschte Objekte liegen 30 Tage in „Zuletzt gelöscht“."
    actionText: "Löschen"
    cancelText: "Nicht erlauben"
    destructive: true
    confirmButtonName: "photosDeleteConfirm"
    cancelButtonName: "photosDeleteDeny"

    Component.onCompleted: titleText.objectName = "photosDeleteTitle"
    onAccepted: PhotoDeleteQuestion.answer(true)
    onRejected: PhotoDeleteQuestion.answer(false)

    Connections {
        target: PhotoDeleteQuestion
        function onAsked() {
            dialog.count = PhotoDeleteQuestion.count
            dialog.open()
        }
    }
}
