import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    title: "Clearnook"
    width: 1120
    height: 760
    minimumWidth: 900
    minimumHeight: 600
    visible: true
}
