import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The head of a page: a large icon tile, one big figure with its caption, a short explanation
// and, at the trailing end, the page's action buttons (the children).
Item {
    id: header

    property string symbol
    property color color: Theme.accent
    property string value
    property string caption
    property string explanation
    property bool isBusy: false
    default property alias actions: actionsRow.data

    readonly property alias icon: tile
    readonly property alias valueText: valueText
    readonly property alias captionText: captionText
    readonly property alias explanationText: explanationText
    readonly property alias actionsItem: actionsRow

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 40

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        spacing: 18

        IconTile {
            id: tile
            symbol: header.symbol
            color: header.color
            size: 56
            isBusy: header.isBusy
        }

        ColumnLayout {
            id: texts
            spacing: 4
            // Its natural width at most, narrower when the row runs out of room.
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth

            RowLayout {
                spacing: 8

                NumericText {
                    id: valueText
                    Layout.alignment: Qt.AlignBaseline
                    text: header.value
                    font.family: Theme.fontFamily
                    font.pixelSize: 32
                    font.weight: Font.Bold
                    color: Theme.label
                }
                Text {
                    id: captionText
                    Layout.alignment: Qt.AlignBaseline
                    // The caption gives up width when the action buttons need it; the figure never.
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    elide: Text.ElideRight
                    text: header.caption
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.title3Size
                    font.weight: Font.Medium
                    color: Theme.secondaryLabel
                }
            }
            Text {
                id: explanationText
                Layout.fillWidth: true
                Layout.maximumWidth: 560
                text: header.explanation
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 12
        }

        RowLayout {
            id: actionsRow
            spacing: 10
        }
    }
}
