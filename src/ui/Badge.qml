import QtQuick
import Clearnook.Ui

// A small coloured capsule label.
Item {
    id: badge

    property string text
    property color color: Theme.accent

    readonly property alias label: label
    readonly property alias capsule: capsule

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4

    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: Theme.opacity(badge.color, 0.12)
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.caption2Size
        font.weight: Font.DemiBold
        color: badge.color
    }
}
