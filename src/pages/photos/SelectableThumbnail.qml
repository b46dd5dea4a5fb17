import QtQuick
import Clearnook.Ui
import Clearnook.Photos

// A clickable photo tile: the thumbnail in a rounded frame, a red border and a trash mark while
// it is marked for deletion, a white ring otherwise, and an optional badge at the lower left.
// With `size` it is exactly size × size; without, it takes the offered width, follows `aspect`
// and is at least 104 points high.
Item {
    id: tile

    required property string assetId
    property real size: 0
    property bool isSelected: false
    property string badge: ""
    property real aspect: 1

    signal tapped()

    readonly property alias thumbnail: thumbnail
    readonly property alias mark: mark

    implicitWidth: size > 0 ? size : 104
    implicitHeight: size > 0 ? size : Math.max(104, width / Math.max(aspect, 0.01))
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: isSelected ? "Zum Löschen ausgewählt" : "Nicht ausgewählt"

    Thumbnail {
        id: thumbnail
        anchors.fill: parent
        assetId: tile.assetId
        radius: 12
        placeholderColor: Theme.placeholder
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 3
        border.color: tile.isSelected ? Theme.opacity(Theme.red, 0.9) : "transparent"
    }
    SymbolIcon {
        id: mark
        objectName: "selectionMark"
        anchors { top: parent.top; right: parent.right; margins: 6 }
        size: Theme.title2Size
        name: tile.isSelected ? "trash.circle.fill" : "circle"
        color: "white"
        secondaryColor: tile.isSelected ? Theme.red : Qt.rgba(0, 0, 0, 0.25)
    }
    Rectangle {
        objectName: "badge"
        visible: tile.badge !== ""
        anchors { left: parent.left; bottom: parent.bottom; margins: 6 }
        width: badgeText.implicitWidth + 16
        height: badgeText.implicitHeight + 8
        radius: height / 2
        color: Theme.accent

        Text {
            id: badgeText
            anchors.centerIn: parent
            text: tile.badge
            font.family: Theme.fontFamily
            font.pixelSize: Theme.caption2Size
            font.weight: Font.Bold
            color: "white"
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
