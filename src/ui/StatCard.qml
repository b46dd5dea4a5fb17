import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The tile of a dashboard: a card with an icon, a small title, one big figure, a detail line
// and, under them, the caller's action view (the children). With an `iconTarget` the icon is a
// button or a link that grows under the pointer.
Card {
    id: card

    property IconTarget iconTarget: null
    property string symbol
    property color color: Theme.accent
    property string title
    property string value
    property string detail
    property bool isBusy: false
    default property alias action: actionBox.data

    readonly property alias icon: tile
    readonly property alias iconZoom: iconZoom
    readonly property alias valueText: valueText
    readonly property alias detailText: detailText
    readonly property alias actionZoom: actionZoom
    readonly property bool busyIndicatorShown: busy.visible

    // Runs the target's action, or opens its link in the surrounding navigation stack.
    function openIconTarget() {
        if (!iconTarget)
            return
        iconTarget.activated()
        if (typeof iconTarget.action === "function") {
            iconTarget.action()
            return
        }
        if (iconTarget.link)
            Navigation.push(card, iconTarget.link)
    }

    content: ColumnLayout {
        width: parent.width
        spacing: 14

        RowLayout {
            Layout.fillWidth: true

            HoverZoom {
                id: iconZoom
                zoom: 1.12
                interactive: card.iconTarget !== null

                IconTile {
                    id: tile
                    // Named for the end-to-end tests when it leads somewhere.
                    objectName: card.iconTarget !== null && card.objectName !== "" ? card.objectName + "Icon" : ""
                    symbol: card.symbol
                    color: card.color
                    size: 40
                    isBusy: card.isBusy

                    TapHandler {
                        enabled: card.iconTarget !== null
                        onTapped: card.openIconTarget()
                    }
                }
            }
            Item { Layout.fillWidth: true }
            ActivityIndicator {
                id: busy
                visible: card.isBusy
                running: card.isBusy
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.Medium
                color: Theme.secondaryLabel
                elide: Text.ElideRight
            }
            NumericText {
                id: valueText
                objectName: "value"
                Layout.fillWidth: true
                text: card.value
                font.family: Theme.fontFamily
                font.pixelSize: 30
                font.weight: Font.Bold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 18
                elide: Text.ElideRight
                color: Theme.label
            }
            Text {
                id: detailText
                objectName: "detail"
                Layout.fillWidth: true
                // Always the height of two lines, so that cards side by side line up.
                Layout.preferredHeight: twoLines.implicitHeight
                // A name in it (the largest folder's) is drawn as typed, never as markup.
                text: card.detail
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop

                Text {
                    id: twoLines
                    visible: false
                    text: "A\nA"
                    font: detailText.font
                }
            }
        }

        HoverZoom {
            id: actionZoom
            visible: actionBox.children.length > 0
            zoom: 1.06

            Item {
                id: actionBox
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }
}
