import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The one bar along the bottom of every page that ticks rows: what is chosen (a title line, a
// secondary line and a warning, each where the page gives one) and the button that acts on it.
// Absent while `count` is 0; it slides in from the bottom edge and out again (where `slides`),
// keeping what it showed as it leaves. The page keeps `inset` free above the bottom edge.
//
// Two forms: `floating`, a rounded card with a shadow 16 off the page's edges (the file pages,
// mail), or along the bottom edge on the bar material, as wide as the page (duplicates, photos).
//
// Every text and object name comes from the page, so that each keeps its wording and the names
// its tests find.
Item {
    id: bar

    property int count: 0
    property string title
    property string detail
    property string warning
    property string buttonText
    // A second, dimmer part of the button's title.
    property string buttonDetail
    property string buttonSymbol: "trash"
    property color buttonTint: Theme.accent
    // Large title (a byte figure) or headline (a sentence).
    property bool largeTitle: true
    // Slides in and out; otherwise it comes and goes at once.
    property bool slides: true
    property bool floating: true
    // Inside the background: at the sides, and above and below.
    property real sidePadding: 18
    property real endPadding: 12
    // The button takes the bar's whole width, its title in the headline font (the photo pages).
    property bool buttonFills: false

    property string titleName
    property string detailName
    property string warningName
    property string buttonName
    property string buttonLabelName
    property string buttonDetailName

    // Called without arguments when the button is pressed.
    property var action: null
    signal activated()

    readonly property bool shown: count > 0
    // What the bar shows; kept while it slides out, so that it leaves as it was.
    readonly property var current: ({ title: title, detail: detail, warning: warning,
                                      buttonText: buttonText, buttonDetail: buttonDetail })
    property var kept: current
    onCurrentChanged: if (count > 0) kept = current
    Component.onCompleted: kept = current
    // 0 absent … 1 fully in.
    property real presence: shown ? 1 : 0
    readonly property real inset: barHeight * presence
    readonly property real outerPadding: floating ? 16 : 0
    readonly property real barHeight: panel.implicitHeight + 2 * outerPadding

    readonly property alias button: button
    readonly property alias titleText: titleText
    readonly property alias detailText: detailText
    readonly property alias warningText: warningText

    // A spring of response 0.25 s and damping fraction 0.85 (steps of 16 ms, as in HoverZoom).
    Behavior on presence {
        enabled: bar.slides
        SpringAnimation { spring: 10.106; damping: 0.684; epsilon: 0.002 }
    }

    implicitWidth: panel.implicitWidth + 2 * outerPadding
    implicitHeight: shown ? barHeight : 0
    visible: presence > 0.001
    clip: false

    Item {
        id: slider
        width: bar.width
        height: bar.barHeight
        anchors.bottom: parent.bottom
        // Slides in from below the bottom edge while fading in.
        anchors.bottomMargin: -(1 - bar.presence) * bar.barHeight
        opacity: Math.min(1, Math.max(0, bar.presence))

        SoftShadow {
            visible: bar.floating
            anchors.fill: panel
            anchors.margins: -extent
            cornerRadius: Theme.radius
            verticalOffset: 6
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.12)
        }

        Item {
            id: panel
            anchors { fill: parent; margins: bar.outerPadding }
            implicitWidth: row.implicitWidth + 2 * bar.sidePadding
            implicitHeight: row.implicitHeight + 2 * bar.endPadding

            ContinuousRect {
                id: background
                visible: bar.floating
                anchors.fill: parent
                radius: Theme.radius
                // The translucent material: the page shows faintly through it.
                color: Theme.opacity(Theme.cardBackground, 0.92)
                borderColor: Theme.opacity(Theme.label, 0.08)
                borderWidth: 1
            }
            // The bar material, a hairline above: the page shows through it as a hint of movement,
            // never as text that could be read (a list's lines under it at 0.92 still could).
            Rectangle {
                objectName: "barMaterial"
                visible: !bar.floating
                anchors.fill: parent
                color: Theme.opacity(Theme.windowBackground, 0.97)
                Rectangle {
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: 1
                    color: Theme.opacity(Theme.label, 0.1)
                }
            }

            RowLayout {
                id: row
                anchors {
                    fill: parent
                    leftMargin: bar.sidePadding; rightMargin: bar.sidePadding
                    topMargin: bar.endPadding; bottomMargin: bar.endPadding
                }
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: bar.kept.title !== "" || bar.kept.detail !== ""
                    spacing: 2

                    NumericText {
                        id: titleText
                        objectName: bar.titleName
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: bar.kept.title
                        font.family: Theme.fontFamily
                        font.pixelSize: bar.largeTitle ? Theme.title3Size : Theme.headlineSize
                        font.weight: Font.Bold
                        color: Theme.label
                    }
                    Text {
                        id: detailText
                        objectName: bar.detailName
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: bar.kept.detail
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryLabel
                        elide: Text.ElideRight
                    }
                    Text {
                        id: warningText
                        objectName: bar.warningName
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: bar.kept.warning
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        color: "orange"
                        wrapMode: Text.Wrap
                    }
                }

                Item {
                    Layout.fillWidth: true
                    visible: !titleText.visible && !detailText.visible && !bar.buttonFills
                }

                BorderedButton {
                    id: button
                    objectName: bar.buttonName
                    Layout.fillWidth: bar.buttonFills
                    prominent: true
                    controlSize: "large"
                    font.pixelSize: bar.buttonFills ? Theme.headlineSize : Theme.bodySize
                    topPadding: bar.buttonFills ? 6 : 2
                    bottomPadding: bar.buttonFills ? 6 : 2
                    symbol: bar.buttonSymbol
                    tint: bar.buttonTint
                    text: bar.kept.buttonText
                    enabled: bar.shown
                    onClicked: {
                        bar.activated()
                        if (typeof bar.action === "function")
                            bar.action()
                    }

                    contentItem: Item {
                        implicitWidth: label.implicitWidth
                        implicitHeight: label.implicitHeight

                        Row {
                            id: label
                            anchors.centerIn: parent
                            spacing: 5

                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: button.symbol !== ""
                                name: button.symbol
                                size: button.font.pixelSize
                                color: button.labelColor
                            }
                            Text {
                                objectName: bar.buttonLabelName
                                anchors.verticalCenter: parent.verticalCenter
                                text: button.text
                                font: button.font
                                color: button.labelColor
                            }
                            Text {
                                objectName: bar.buttonDetailName
                                anchors.verticalCenter: parent.verticalCenter
                                visible: text !== ""
                                text: bar.kept.buttonDetail
                                font: button.font
                                color: button.labelColor
                                opacity: 0.85
                            }
                        }
                    }
                }
            }
        }
    }
}
