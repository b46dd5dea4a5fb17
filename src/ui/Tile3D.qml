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

    // A waiting animation redraws the whole window at each step (with the software renderer that
    // is most of a core at the display's rate, and a page that measures every few seconds would
    // pay for it each time): the symbol dims at once and then turns bright and dim in turn, 1.2 s
    // each, and only while the tile is seen in a window on screen (not behind a hidden page, nor in
    // a hidden or minimised window, nor scrolled out of its page's view). A wait shorter than a step costs no redraw of its own.
    readonly property bool onScreen: seenCheck.seen

    SeenOnScreen {
        id: seenCheck
        target: tile
    }
    readonly property bool dimmed: pulse.running && pulse.dim

    Timer {
        id: pulse
        property bool dim: false
        interval: 1200
        repeat: true
        running: tile.isBusy && tile.onScreen
        onTriggered: dim = !dim
        onRunningChanged: dim = running
    }
    Binding {
        target: symbolLayer
        property: "opacity"
        value: tile.dimmed ? 0.3 : 1
    }
}
