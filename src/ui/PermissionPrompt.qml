import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// Shown before the program has asked for access to a protected store: symbol, heading,
// explanation and a button that runs `action`.
Item {
    id: root

    property string icon
    property string title
    property string text
    property string buttonTitle
    property var action: null

    readonly property alias symbolItem: symbol
    readonly property alias titleText: titleText
    readonly property alias bodyText: bodyText
    readonly property alias button: button
    readonly property real padding: 28

    Layout.fillWidth: true
    Layout.fillHeight: true
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, root.width - 2 * root.padding))
        spacing: 18

        SymbolIcon {
            id: symbol
            Layout.alignment: Qt.AlignHCenter
            name: root.icon
            size: 56
            color: Theme.accent
        }
        Text {
            id: titleText
            Layout.fillWidth: true
            text: root.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title2Size
            font.weight: Font.Bold
            color: Theme.label
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            id: bodyText
            Layout.fillWidth: true
            text: root.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        BorderedButton {
            id: button
            objectName: "promptButton"
            Layout.alignment: Qt.AlignHCenter
            text: root.buttonTitle
            prominent: true
            onClicked: if (typeof root.action === "function") root.action()
        }
    }
}
