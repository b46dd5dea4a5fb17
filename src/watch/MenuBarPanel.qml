import QtQuick
import QtQuick.Window
import Clearnook.Ui

// The panel of the menu-bar item, as a window of its own that the host places and closes.
Window {
    id: window
    objectName: "menuBarPanel"

    signal closeRequested()

    flags: Qt.Popup | Qt.FramelessWindowHint
    width: content.implicitWidth
    height: content.implicitHeight
    color: Theme.windowBackground

    MenuBarPanelContent {
        id: content
        anchors.fill: parent
        shown: window.visible
        onCloseRequested: window.closeRequested()
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.opacity(Theme.label, 0.12)
    }

    // Control-Q stands in for the Mac's Command-Q.
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }
}
