import QtQuick
import Clearnook.Ui

// The panel behind a menu or a picker's list, in either appearance: the card colour, lifted a
// little in the dark, with a hairline border and a soft shadow.
Item {
    implicitWidth: 160
    implicitHeight: 24

    SoftShadow {
        anchors.fill: panel
        anchors.margins: -extent
        cornerRadius: panel.radius
        verticalOffset: 4
        radius: 12
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.18)
    }
    ContinuousRect {
        id: panel
        anchors.fill: parent
        radius: 7
        color: Theme.dark ? Theme.blended(Theme.cardBackground, true, 0.12) : Theme.cardBackground
        borderColor: Theme.opacity(Theme.label, Theme.dark ? 0.22 : 0.14)
        borderWidth: 1
    }
}
