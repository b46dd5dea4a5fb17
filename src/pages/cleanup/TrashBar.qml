import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Clearnook.Ui

// The floating bar along the bottom of a file list: how many rows are ticked and how big they are
// together, and the button that asks to move them to the Trash. Absent while nothing is ticked;
// it slides in from the bottom edge and out again.
//
// The page gives the number and summed size of its ticked entries that are still listed.
Item {
    id: bar

    property int count: 0
    property real totalSize: 0
    // Called without arguments when the button is pressed.
    property var action: null
    property string buttonText: "In den Papierkorb legen …"

    signal activated()

    readonly property bool shown: count > 0
    // What the bar shows; kept while it slides out, so that it leaves as it was.
    property int shownCount: 0
    property real shownSize: 0
    Component.onCompleted: { shownCount = count; shownSize = totalSize }
    onCountChanged: if (count > 0) { shownCount = count; shownSize = totalSize }
    onTotalSizeChanged: if (count > 0) shownSize = totalSize
    // 0 absent … 1 fully in.
    property real presence: shown ? 1 : 0
    // The space the page keeps free above the bottom edge for the bar.
    readonly property real inset: barHeight * presence
    readonly property real outerPadding: 16
    readonly property real barHeight: panel.implicitHeight + 2 * outerPadding

    readonly property alias button: button
    readonly property alias sizeText: sizeText
    readonly property alias countText: countText

    // A spring of response 0.25 s and damping fraction 0.85 (steps of 16 ms, as in HoverZoom).
    Behavior on presence {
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

        DropShadow {
            anchors.fill: panel
            source: background
            horizontalOffset: 0
            verticalOffset: 6
            radius: 16
            samples: 33
            color: Qt.rgba(0, 0, 0, 0.12)
            transparentBorder: true
        }

        Item {
            id: panel
            anchors { fill: parent; margins: bar.outerPadding }
            implicitWidth: row.implicitWidth + 36
            implicitHeight: row.implicitHeight + 24

            ContinuousRect {
                id: background
                anchors.fill: parent
                radius: Theme.radius
                // The translucent material: the page shows faintly through it.
                color: Theme.opacity(Theme.cardBackground, 0.92)
                borderColor: Theme.opacity(Theme.label, 0.08)
                borderWidth: 1
            }

            RowLayout {
                id: row
                anchors { fill: parent; leftMargin: 18; rightMargin: 18; topMargin: 12; bottomMargin: 12 }
                spacing: 12

                ColumnLayout {
                    spacing: 2

                    NumericText {
                        id: sizeText
                        objectName: "trashBarSize"
                        text: Format.byteText(bar.shownSize)
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.title3Size
                        font.weight: Font.Bold
                        color: Theme.label
                    }
                    Text {
                        id: countText
                        objectName: "trashBarCount"
                        text: bar.shownCount + " ausgewählt"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryLabel
                    }
                }

                Item { Layout.fillWidth: true }

                BorderedButton {
                    id: button
                    objectName: "trashBarButton"
                    prominent: true
                    controlSize: "large"
                    symbol: "trash"
                    text: bar.buttonText
                    enabled: bar.shown
                    onClicked: {
                        bar.activated()
                        if (typeof bar.action === "function")
                            bar.action()
                    }
                }
            }
        }
    }
}
