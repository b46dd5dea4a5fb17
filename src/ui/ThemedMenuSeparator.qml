import QtQuick
import QtQuick.Templates as T
import Clearnook.Ui

// The divider between groups of a ThemedMenu; hidden ones take no room.
T.MenuSeparator {
    id: separator

    implicitWidth: 40
    implicitHeight: visible ? topPadding + bottomPadding + 1 : 0
    topPadding: 5
    bottomPadding: 5
    leftPadding: 8
    rightPadding: 8

    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.opacity(Theme.label, 0.12)
    }
}
