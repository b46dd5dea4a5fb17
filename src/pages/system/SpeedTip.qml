import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One advice row of the speed page: symbol, title, text and, for some, a button.
RowLayout {
    id: tip

    property string symbol
    property color tint: Theme.accent
    property string title
    property string text
    property string buttonText
    property string buttonName
    signal activated()

    Layout.fillWidth: true
    spacing: 12

    Item {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 22
        implicitHeight: symbolIcon.implicitHeight
        SymbolIcon {
            id: symbolIcon
            anchors.horizontalCenter: parent.horizontalCenter
            name: tip.symbol
            color: tip.tint
            size: Theme.bodySize
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: tip.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            color: Theme.label
            wrapMode: Text.Wrap
        }
        Text {
            objectName: tip.objectName + "Text"
            Layout.fillWidth: true
            text: tip.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
        }
    }
    Item { Layout.minimumWidth: 8 }
    BorderedButton {
        objectName: tip.buttonName
        visible: tip.buttonText !== ""
        Layout.alignment: Qt.AlignTop
        controlSize: "small"
        text: tip.buttonText
        onClicked: tip.activated()
    }
}
