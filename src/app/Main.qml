import QtQuick
import QtQuick.Controls
import Clearnook.Ui

ApplicationWindow {
    id: window
    title: "Clearnook"
    width: 1120
    height: 760
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: Theme.windowBackground

    RootView {
        anchors.fill: parent
    }
}
