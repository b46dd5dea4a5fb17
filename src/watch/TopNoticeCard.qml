import QtQuick
import Clearnook.Ui

// The card of a notice at the top of the screen: a tile, the title, a line of text and two
// buttons, with room for its shadow around it where `composited`.
Item {
    id: notice

    property string symbol
    property color tint: Theme.accent
    property string titleText
    property string bodyText
    property string primaryText
    property string secondaryText
    property bool composited: true
    // Room for the shadow on each side.
    readonly property int margin: composited ? 18 : 0
    readonly property real cornerRadius: 18

    signal answered(bool primary)

    implicitWidth: card.width + 2 * margin
    implicitHeight: card.height + 2 * margin

    SoftShadow {
        visible: notice.composited
        anchors.fill: card
        anchors.margins: -extent
        cornerRadius: card.radius
        verticalOffset: 6
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.2)
    }

    Rectangle {
        id: card
        objectName: "noticeCard"
        x: notice.margin
        y: notice.margin
        width: row.implicitWidth + 32
        height: row.implicitHeight + 32
        radius: notice.cornerRadius
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.opacity(Theme.label, 0.08)

        Row {
            id: row
            x: 16
            y: 16
            spacing: 14

            Tile3D {
                anchors.verticalCenter: parent.verticalCenter
                symbol: notice.symbol
                color: notice.tint
                size: 40
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: 280
                spacing: 2

                // A name from another program is shown as it is, never as markup, and in two lines at most.
                Text {
                    objectName: "noticeTitle"
                    width: parent.width
                    text: notice.titleText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                Text {
                    objectName: "noticeText"
                    width: parent.width
                    text: notice.bodyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryLabel
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                HoverZoom {
                    BorderedButton {
                        objectName: "noticePrimary"
                        text: notice.primaryText
                        prominent: true
                        tint: notice.tint
                        implicitWidth: Math.max(96, implicitContentWidth + leftPadding + rightPadding)
                        focusPolicy: Qt.NoFocus
                        onClicked: notice.answered(true)
                    }
                }
                HoverZoom {
                    BorderedButton {
                        objectName: "noticeSecondary"
                        text: notice.secondaryText
                        tint: Theme.label
                        implicitWidth: Math.max(96, implicitContentWidth + leftPadding + rightPadding)
                        focusPolicy: Qt.NoFocus
                        onClicked: notice.answered(false)
                    }
                }
            }
        }
    }
}
