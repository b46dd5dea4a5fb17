import QtQuick
import Clearnook.Ui

// A link-style button of the breadcrumbs: accent text, secondary when disabled.
Text {
    id: link

    signal clicked()

    font.family: Theme.fontFamily
    font.pixelSize: Theme.calloutSize
    color: enabled ? Theme.accent : Theme.secondaryLabel

    MouseArea {
        anchors.fill: parent
        enabled: link.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
