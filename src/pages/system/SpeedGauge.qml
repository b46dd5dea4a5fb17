import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One figure of the speed page: icon tile, title and value in the figure's colour state.
Card {
    id: gauge

    property string symbol
    property string title
    property string value
    property color tint: Theme.security

    readonly property alias valueText: valueText

    Layout.fillWidth: true
    Layout.minimumWidth: 200
    padding: 16

    RowLayout {
        width: parent.width
        spacing: 12

        IconTile {
            symbol: gauge.symbol
            color: gauge.tint
            size: 38
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: gauge.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondaryLabel
                elide: Text.ElideRight
            }
            NumericText {
                id: valueText
                objectName: gauge.objectName + "Value"
                Layout.fillWidth: true
                implicitHeight: Theme.title3Size * 1.3
                text: gauge.value
                font.family: Theme.fontFamily
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(Theme.title3Size * 0.7)
                color: Theme.label
            }
        }
    }
}
