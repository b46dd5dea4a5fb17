import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Clearnook.Ui
import Clearnook.App

// The window's menu bar with the application menu "Clearnook": information about the program,
// the update search (direct edition), the shell's switches and quitting. A window here has no
// menu of the application, so it carries one, in the program's look in either appearance.
MenuBar {
    id: bar

    // The edition whose entries are shown: the built one.
    property bool storeEdition: Edition.isAppStore
    // What the commands act on; tests give stand-ins.
    property QtObject updater: App.updater
    property QtObject commands: App

    readonly property alias applicationMenu: menu

    signal aboutRequested()
    signal quitRequested()

    StoredSetting { id: menuBarSetting; key: "Menüleiste"; defaultValue: true }
    StoredSetting { id: diskNotice; key: "HinweisWenigSpeicher"; defaultValue: true }
    StoredSetting { id: hangNotice; key: "HinweisHaengendeProgramme"; defaultValue: true }

    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    delegate: T.MenuBarItem {
        id: title
        objectName: menu.objectName + "Title"
        implicitWidth: leftPadding + label.implicitWidth + rightPadding
        implicitHeight: 22
        leftPadding: 10
        rightPadding: 10
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold

        contentItem: Text {
            id: label
            text: title.text
            font: title.font
            color: title.highlighted || title.down ? "white" : Theme.label
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 4
            color: title.highlighted || title.down ? Theme.accent : "transparent"
        }
    }

    background: Rectangle {
        implicitHeight: 28
        color: Theme.windowBackground
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.opacity(Theme.label, 0.1)
        }
    }
    leftPadding: 8
    topPadding: 3
    bottomPadding: 3

    ThemedMenu {
        id: menu
        objectName: "applicationMenu"
        title: "Clearnook"

        ThemedMenuItem {
            objectName: "aboutItem"
            text: "Über Clearnook"
            onTriggered: bar.aboutRequested()
        }
        // Direct edition only.
        ThemedMenuItem {
            objectName: "checkForUpdates"
            text: "Nach Updates suchen …"
            visible: !bar.storeEdition
            enabled: bar.updater.isConfigured && !bar.updater.isChecking
            onTriggered: bar.updater.checkFromMenu()
        }
        ThemedMenuSeparator {}
        ThemedMenuItem {
            objectName: "menuBarToggle"
            text: "Symbol in der Menüleiste"
            checkable: true
            checked: menuBarSetting.value === true
            onToggled: menuBarSetting.value = checked
        }
        // Stands in for the menu-bar item where the desktop has no tray to hold it.
        ThemedMenuItem {
            objectName: "menuBarPanelItem"
            text: "Menüleisten-Panel öffnen"
            visible: menuBarSetting.value === true && !bar.commands.hasTray
            onTriggered: bar.commands.openMenuBarPanel()
        }
        ThemedMenuSeparator {}
        ThemedMenuItem {
            objectName: "diskNoticeToggle"
            text: "Hinweis bei wenig Speicher (unter 15 GB)"
            checkable: true
            checked: diskNotice.value === true
            onToggled: diskNotice.value = checked
        }
        // Direct edition only.
        ThemedMenuItem {
            objectName: "hangNoticeToggle"
            text: "Hinweis, wenn ein Programm hängt"
            visible: !bar.storeEdition
            checkable: true
            checked: hangNotice.value === true
            onToggled: {
                hangNotice.value = checked
                bar.commands.hangNoticeSwitched(checked)
            }
        }
        ThemedMenuItem {
            objectName: "loginToggle"
            text: "Beim Anmelden starten"
            checkable: true
            checked: bar.commands.launchesAtLogin
            onToggled: bar.commands.launchesAtLogin = checked
        }
        ThemedMenuSeparator {}
        ThemedMenuItem {
            objectName: "quitItem"
            text: "Clearnook beenden"
            // Control-Q stands in for the Mac's Command-Q.
            shortcutText: "⌃Q"
            onTriggered: bar.quitRequested()
        }
    }
}
