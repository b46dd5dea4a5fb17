import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// Shown in place of a page's content while its service is busy: a pulsing tile and the progress
// sentence, centred in all the space offered. It fades in when it appears.
Item {
    id: root

    property string text
    property string symbol
    property color color: Theme.accent

    readonly property alias tile: tile
    readonly property alias label: label

    Layout.fillWidth: true
    Layout.fillHeight: true
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    // Fades in when a page puts it on screen; fading out is the page's transition.
    NumberAnimation on opacity { from: 0; to: 1; duration: 350; easing.type: Easing.InOutQuad }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width)
        spacing: 14

        IconTile {
            id: tile
            Layout.alignment: Qt.AlignHCenter
            symbol: root.symbol
            color: root.color
            size: 64
            isBusy: true
        }
        Text {
            id: label
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width
            text: root.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
