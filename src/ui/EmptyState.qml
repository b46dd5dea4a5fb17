import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// Shown when a finished search found nothing: an accent tile and a sentence, centred in all the
// space offered.
Item {
    id: root

    property string icon
    property string text

    readonly property alias tile: tile
    readonly property alias label: label
    readonly property real padding: 16

    Layout.fillWidth: true
    Layout.fillHeight: true
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, root.width - 2 * root.padding))
        spacing: 12

        Tile3D {
            id: tile
            Layout.alignment: Qt.AlignHCenter
            symbol: root.icon
            color: Theme.accent
            size: 72
            isBusy: false
        }
        Text {
            id: label
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            text: root.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
            color: Theme.label
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
