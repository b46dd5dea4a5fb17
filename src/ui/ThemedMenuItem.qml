import QtQuick
import QtQuick.Templates as T
import Clearnook.Ui

// One entry of a ThemedMenu: a check-mark column (ticked while `checked`), the text, and at the
// trailing end the keyboard shortcut's text when it has one. Highlighted in the accent colour;
// hidden entries take no room.
T.MenuItem {
    id: entry

    property string shortcutText

    readonly property real checkColumn: 18

    implicitWidth: leftPadding + checkColumn + label.implicitWidth
                   + (shortcutText !== "" ? 28 + shortcutLabel.implicitWidth : 0) + rightPadding
    implicitHeight: visible ? 22 : 0
    leftPadding: 6
    rightPadding: 14
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    readonly property color textColor: !enabled ? Theme.tertiaryLabel
                                       : highlighted ? "white" : Theme.label

    indicator: null
    arrow: null

    contentItem: Item {
        implicitHeight: label.implicitHeight

        SymbolIcon {
            id: check
            width: entry.checkColumn
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.checkable && entry.checked
            name: "checkmark"
            size: 11
            color: entry.textColor
        }
        Text {
            id: label
            x: entry.checkColumn
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            font: entry.font
            color: entry.textColor
        }
        Text {
            id: shortcutLabel
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.shortcutText !== ""
            text: entry.shortcutText
            font: entry.font
            color: entry.highlighted && entry.enabled ? "white" : Theme.secondaryLabel
        }
    }

    background: Rectangle {
        radius: 4
        color: entry.highlighted && entry.enabled ? Theme.accent : "transparent"
    }
}
