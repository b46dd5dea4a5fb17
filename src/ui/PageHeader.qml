import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The head of a page: a large icon tile, one big figure with its caption, a short explanation
// and the page's action controls (the children).
//
// The single row (tile, texts, a spacer of at least 12, the actions at the trailing end) is kept
// while the actions fit beside the texts with an explanation of up to 560 points. When
// the header is narrower, the actions move to a row of their own under the texts, aligned with
// them, and wrap if even that row is too narrow; at 900 points the single row would push controls
// off the window. Nothing is cut in either form: the figure and its caption keep their width, and
// the explanation wraps onto at most three lines at up to 560 points, its full text in a tool tip
// when even three lines cannot hold it.
Item {
    id: header

    property string symbol
    property color color: Theme.accent
    property string value
    property string caption
    property string explanation
    property bool isBusy: false
    default property alias actions: actionsFlow.data

    readonly property alias icon: tile
    readonly property alias valueText: valueText
    readonly property alias captionText: captionText
    readonly property alias explanationText: explanationText
    readonly property alias actionsItem: actionsFlow

    readonly property real horizontalPadding: 24
    readonly property real verticalPadding: 20
    readonly property real spacing: 18
    readonly property real minimumSpacer: 12
    readonly property real maximumExplanationWidth: 560

    // The actions' width in one row, and whether there are any.
    readonly property real actionsWidth: {
        let width = 0
        let shown = 0
        for (let i = 0; i < actionsFlow.children.length; ++i) {
            const child = actionsFlow.children[i]
            if (!child.visible)
                continue
            width += child.implicitWidth
            shown++
        }
        return shown > 0 ? width + (shown - 1) * actionsFlow.spacing : 0
    }
    readonly property bool hasActions: actionsWidth > 0
    // The figure and its caption on their line.
    readonly property real valueLineWidth: Math.ceil(valueText.implicitWidth
                                                     + (caption !== "" ? 8 + captionText.implicitWidth : 0))
    // The texts at their natural width, the explanation at up to 560.
    readonly property real textsWidth: Math.max(valueLineWidth,
                                                Math.min(maximumExplanationWidth,
                                                         Math.ceil(explanationWidth.advanceWidth)))
    readonly property real innerWidth: Math.max(0, width - 2 * horizontalPadding)
    readonly property real textsLeft: tile.width + spacing
    // The actions sit in a row of their own under the texts.
    readonly property bool stacked: hasActions
        && textsLeft + textsWidth + spacing + minimumSpacer + spacing + actionsWidth > innerWidth
    readonly property real textsColumnWidth: Math.max(0, Math.min(textsWidth, innerWidth - textsLeft))

    Layout.fillWidth: true
    implicitWidth: 2 * horizontalPadding + textsLeft + textsWidth
                   + (hasActions ? spacing + minimumSpacer + spacing + actionsWidth : 0)
    implicitHeight: 2 * verticalPadding + (stacked ? topPart.height + 12 + actionsFlow.height
                                                   : Math.max(topPart.height, actionsFlow.height))

    TextMetrics {
        id: explanationWidth
        font: explanationText.font
        text: header.explanation
    }

    // The tile and the texts; in one row with the actions, or above them.
    Item {
        id: topPart
        x: header.horizontalPadding
        y: header.verticalPadding + (header.stacked ? 0 : (header.height - 2 * header.verticalPadding - height) / 2)
        width: header.textsLeft + header.textsColumnWidth
        height: Math.max(tile.height, texts.height)

        IconTile {
            id: tile
            anchors.verticalCenter: parent.verticalCenter
            symbol: header.symbol
            color: header.color
            size: 56
            isBusy: header.isBusy
        }

        Column {
            id: texts
            x: header.textsLeft
            width: header.textsColumnWidth
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            // The figure, and its caption after it on the same baseline.
            Item {
                id: valueLine
                width: Math.min(header.valueLineWidth, texts.width)
                implicitWidth: header.valueLineWidth
                implicitHeight: Math.max(valueText.implicitHeight,
                                         captionText.visible ? captionText.y + captionText.implicitHeight : 0)

                NumericText {
                    id: valueText
                    objectName: "headerValue"
                    text: header.value
                    font.family: Theme.fontFamily
                    font.pixelSize: 32
                    font.weight: Font.Bold
                    color: Theme.label
                }
                Text {
                    id: captionText
                    objectName: "headerCaption"
                    x: valueText.implicitWidth + 8
                    y: valueText.baselineOffset - baselineOffset
                    // Cut only where even a row of its own leaves it no room.
                    width: Math.max(0, Math.min(Math.ceil(implicitWidth), valueLine.width - x))
                    visible: text !== ""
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
                objectName: "headerExplanation"
                width: Math.min(header.maximumExplanationWidth, texts.width)
                visible: text !== ""
                text: header.explanation
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft

                HoverHandler {
                    id: explanationHover
                }
                ToolTip.visible: explanationHover.hovered && truncated
                ToolTip.text: text
                ToolTip.delay: 500
            }
        }
    }

    // The actions: at the trailing end of the row, or under the texts.
    Flow {
        id: actionsFlow
        objectName: "headerActions"
        x: header.stacked ? header.horizontalPadding + header.textsLeft
                          : header.width - header.horizontalPadding - width
        y: header.stacked ? topPart.y + topPart.height + 12
                          : header.verticalPadding + (header.height - 2 * header.verticalPadding - height) / 2
        width: header.stacked ? Math.max(0, header.innerWidth - header.textsLeft) : header.actionsWidth
        spacing: 10
    }
}
