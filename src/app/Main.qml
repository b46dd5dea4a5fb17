import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Clearnook.Ui
import Clearnook.App

ApplicationWindow {
    id: window
    title: rootView.pageTitle !== "" ? rootView.pageTitle : "Clearnook"
    width: 1120
    height: 760
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: Theme.windowBackground

    StoredSetting { id: menuBarSetting; key: "Menüleiste"; defaultValue: true }
    StoredSetting { id: diskNotice; key: "HinweisWenigSpeicher"; defaultValue: true }
    StoredSetting { id: hangNotice; key: "HinweisHaengendeProgramme"; defaultValue: true }

    // The application menu: a window here has no menu of the application, so it carries one.
    menuBar: MenuBar {
        Menu {
            objectName: "applicationMenu"
            title: "Clearnook"

            MenuItem {
                text: "Über Clearnook"
                onTriggered: about.open()
            }
            // Direct edition only.
            MenuItem {
                objectName: "checkForUpdates"
                text: "Nach Updates suchen …"
                visible: !Edition.isAppStore
                height: visible ? implicitHeight : 0
                enabled: App.updater.isConfigured && !App.updater.isChecking
                onTriggered: App.updater.checkFromMenu()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "menuBarToggle"
                text: "Symbol in der Menüleiste"
                checkable: true
                checked: menuBarSetting.value === true
                onToggled: menuBarSetting.value = checked
            }
            MenuSeparator {}
            MenuItem {
                objectName: "diskNoticeToggle"
                text: "Hinweis bei wenig Speicher (unter 15 GB)"
                checkable: true
                checked: diskNotice.value === true
                onToggled: diskNotice.value = checked
            }
            MenuItem {
                objectName: "hangNoticeToggle"
                text: "Hinweis, wenn ein Programm hängt"
                visible: !Edition.isAppStore
                height: visible ? implicitHeight : 0
                checkable: true
                checked: hangNotice.value === true
                onToggled: {
                    hangNotice.value = checked
                    App.hangNoticeSwitched(checked)
                }
            }
            MenuItem {
                objectName: "loginToggle"
                text: "Beim Anmelden starten"
                checkable: true
                checked: App.launchesAtLogin
                onToggled: App.launchesAtLogin = checked
            }
            MenuSeparator {}
            MenuItem {
                text: "Clearnook beenden"
                onTriggered: Qt.quit()
            }
        }
    }

    RootView {
        id: rootView
        anchors.fill: parent
    }

    MessageDialog {
        id: about
        title: "Über Clearnook"
        text: "Clearnook " + App.updater.currentVersion
    }

    // The self-updater's messages, such as a manual check without a release repository.
    MessageDialog {
        id: updateAlert
        title: "Clearnook-Update"
        text: App.updater.message
        visible: App.updater.message !== ""
        buttons: MessageDialog.Ok
        onAccepted: App.updater.message = ""
        onRejected: App.updater.message = ""
    }
}
