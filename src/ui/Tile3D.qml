import QtQuick
import QtQuick.Window
import Clearnook.Ui

// A square icon tile like a bevelled, lit enamel button with a white symbol on it. Its measures
// follow `size`; while `isBusy` the symbol pulses.
Item {
    id: tile

    property string symbol
    property color color: Theme.accent
    property real size: 22
    property bool isBusy: false

    // Fractions of `size`.
    readonly property real bevel: body.bevel
    readonly property real radius: body.radiusFraction
    readonly property real bevelWidth: body.bevelWidth
    readonly property real outerRadius: body.outerRadius
    readonly property real innerRadius: body.innerRadius
    readonly property real hairline: body.hairline
    readonly property real symbolSize: 0.46 * size
    readonly property real shadowOffset: Math.max(0.018 * size, 0.5)
    readonly property color shadowColor: Theme.opacity(Theme.blended(color, false, 0.45), 0.8)
    readonly property bool pulsing: pulse.running

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    TileBody {
        id: body
        anchors.fill: parent
        color: tile.color
    }

    Item {
        id: symbolLayer
        anchors.fill: parent

        // A sharp drop shadow: the same glyph, lower and darker.
        SymbolIcon {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: tile.shadowOffset
            name: tile.symbol
            filled: true
            size: tile.symbolSize
            color: tile.shadowColor
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: tile.symbol
            filled: true
            size: tile.symbolSize
            color: "white"
        }
    }

    // The pulse runs only while the tile is busy and seen in a window on screen: not behind a
    // hidden page, nor in a hidden or minimised window, nor scrolled out of its page's view, which
    // would otherwise go on drawing every frame for nothing.
    readonly property bool onScreen: seenCheck.seen

    SeenOnScreen {
        id: seenCheck
        target: tile
    }

    // The symbol fades down and back up, smoothly, over and over.
    SequentialAnimation {
        id: pulse
        running: tile.isBusy && tile.onScreen
        loops: Animation.Infinite
        onRunningChanged: if (!running) symbolLayer.opacity = 1

        NumberAnimation { target: symbolLayer; property: "opacity"; from: 1; to: 0.3; duration: 600; easing.type: Easing.InOutQuad }
        NumberAnimation { target: symbolLayer; property: "opacity"; from: 0.3; to: 1; duration: 600; easing.type: Easing.InOutQuad }
    }
}
