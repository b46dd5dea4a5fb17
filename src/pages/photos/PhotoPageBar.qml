import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The top of a photo review page: its title, inline, and its select-all button.
Rectangle {
    id: bar

    property string title
    property alias selectAll: selectAll

    implicitHeight: 44
    color: Theme.groupedBackground

    RowLayout {
        anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
        spacing: 12

        Text {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: bar.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
            color: Theme.label
            elide: Text.ElideRight
        }
        SelectAllButton {
            id: selectAll
            objectName: "selectAll"
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.opacity(Theme.label, 0.1)
    }
}
