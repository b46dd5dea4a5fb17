import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// A card with an icon tile, a heading and an explanation that is never cut off.
Card {
    id: card

    property string symbol
    property string title
    property string text
    property color color: Theme.accent

    readonly property alias tile: tile
    readonly property alias titleText: titleText
    readonly property alias bodyText: bodyText

    content: RowLayout {
        width: parent.width
        spacing: 14

        IconTile {
            id: tile
            Layout.alignment: Qt.AlignTop
            symbol: card.symbol
            color: card.color
            size: 36
            isBusy: false
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            Text {
                id: titleText
                objectName: "noteTitle"
                Layout.fillWidth: true
                text: card.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                color: Theme.label
                wrapMode: Text.Wrap
            }
            Text {
                id: bodyText
                objectName: "noteText"
                Layout.fillWidth: true
                text: card.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
            }
        }
    }
}
