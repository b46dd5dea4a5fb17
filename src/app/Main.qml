import QtQuick
import QtQuick.Controls
import Clearnook.Ui
import Clearnook.App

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
    readonly property alias updateAlert: updateAlert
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

    RootView {
        id: rootView
        anchors.fill: parent
    }

    AboutSheet {
        id: about
    }

    // The photo library asks through it before it deletes.
    PhotoDeleteDialog {
        id: photosDeleteDialog
    }

    // The self-updater's messages, such as a manual check without a release repository.
    MessageAlert {
        id: updateAlert
        objectName: "updateAlert"
        title: "Clearnook-Update"
        serviceMessage: App.updater.message !== "" ? App.updater.message : undefined
        onDismissed: App.updater.message = ""
    }
}
