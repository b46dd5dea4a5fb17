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

    // The symbol fades down to 30 % and back up, eased in and out, 0.6 s each way, over and over:
    // in twenty steps a second, from the time gone by, rather than at the display's rate, since
    // each step redraws the whole window.
    Timer {
        id: pulse

        property double started: 0

        interval: 50
        repeat: true
        running: tile.isBusy && tile.onScreen
        onRunningChanged: {
            started = Date.now()
            symbolLayer.opacity = 1
        }
        onTriggered: {
            const t = ((Date.now() - started) % 1200) / 600 // 0 … 2: down, then up
            const x = t < 1 ? t : 2 - t
            const eased = x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x)
            symbolLayer.opacity = 1 - 0.7 * eased
        }
    }
}
