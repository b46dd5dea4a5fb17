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

    // The photo library asks through it before it deletes.
    PhotoDeleteDialog {
        id: photosDeleteDialog
    }
}
