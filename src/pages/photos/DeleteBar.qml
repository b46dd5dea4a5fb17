import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The bar under a photo page: how many items are marked, their size, and the button that deletes
// them (the library asks itself). Absent while nothing is marked.
Rectangle {
    id: bar

    property int count: 0
    property real bytes: 0

    signal activated()

    readonly property alias button: button
    readonly property string label: count + " löschen"
    readonly property string bytesLabel: bytes >= 1 ? "· " + Format.byteText(bytes) : ""

    visible: count >= 1
    implicitHeight: visible ? button.implicitHeight + 16 : 0
    color: Theme.opacity(Theme.windowBackground, 0.92)

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.opacity(Theme.label, 0.1)
    }

    BorderedButton {
        id: button
        objectName: "deleteBarButton"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
        prominent: true
        controlSize: "large"
        font.pixelSize: Theme.headlineSize
        topPadding: 6
        bottomPadding: 6
        text: bar.label
        onClicked: bar.activated()

        contentItem: Item {
            implicitWidth: row.implicitWidth
            implicitHeight: row.implicitHeight

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 6

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "trash"
                    size: button.font.pixelSize
                    color: "white"
                }
                Text {
                    objectName: "deleteBarLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.label
                    font: button.font
                    color: "white"
                }
                Text {
                    objectName: "deleteBarBytes"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: bar.bytesLabel
                    font: button.font
                    color: "white"
                    opacity: 0.85
                }
            }
        }
    }
}
