import QtQuick
import Clearnook.Ui

// A small coloured capsule label. The disk page's rows and the file rows use a tighter form:
// fill 0.15, padding 6 at the sides and 1 above and below.
Item {
    id: badge

    property string text
    property color color: Theme.accent
    property real fill: 0.12
    property real horizontalPadding: 7
    property real verticalPadding: 2

    readonly property alias label: label
    readonly property alias capsule: capsule

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding

    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: Theme.opacity(badge.color, badge.fill)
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
