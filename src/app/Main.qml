import QtQuick
import QtQuick.Controls
import Clearnook.Ui
import Clearnook.App
import Clearnook.Update

ThemedWindow {
    id: window
    objectName: "mainWindow"
    title: rootView.pageTitle !== "" ? rootView.pageTitle : "Clearnook"
    width: 1120
    height: 760
    minimumWidth: 900
    minimumHeight: 600
    visible: true

    readonly property alias aboutSheet: about
    readonly property alias selfUpdate: selfUpdate
    readonly property alias photosDeleteDialog: photosDeleteDialog

    menuBar: ApplicationMenuBar {
        id: menuBar
        onAboutRequested: about.open()
        onQuitRequested: Qt.quit()
    }

    // Control-Q stands in for the Mac's Command-Q.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    // The update sheet and alert, and the launch check whenever the content shows.
    SelfUpdateModifier {
        id: selfUpdate
        anchors.fill: parent
        updater: App.updater

        RootView {
            id: rootView
            anchors.fill: parent
        }
    }

    AboutSheet {
        id: about
    }

    // What a removal said that the user had not seen when the program last ended (however it
    // ended), said at the next start once the welcome sheet is gone.
    StoredSetting {
        id: leftUndone
        key: "unerledigtBeimBeenden"
        defaultValue: ""
    }
    StoredSetting {
        id: introSeen
        key: "introGesehen"
        defaultValue: false
    }
    MessageAlert {
        objectName: "leftUndoneAlert"
        serviceMessage: introSeen.value === true && String(leftUndone.value) !== ""
                        ? "Beim letzten Beenden blieb etwas unerledigt:\n\n" + leftUndone.value : undefined
        confirmButtonName: "leftUndoneOk"
        onDismissed: leftUndone.value = undefined
        Component.onCompleted: messageText.objectName = "leftUndoneText"
    }

    // The photo library asks through it before it deletes.
    PhotoDeleteDialog {
        id: photosDeleteDialog
    }
}
