import QtQuick
import Clearnook.Ui

// A system symbol, drawn from the icon font through the icon table (Icons). `size` is the point
// size of the symbol's font; `filled` draws the filled form, as tiles do. `secondaryColor`
// is the second colour of a palette rendering: the disc behind a ".circle.fill" symbol.
Item {
    id: root

    property string name
    property real size: Theme.bodySize
    property color color: Theme.label
    property bool filled: false
    property color secondaryColor: "transparent"

    readonly property string glyph: filled ? Icons.filledGlyph(name) : Icons.glyph(name)
    readonly property bool onDisc: Icons.onDisc(name) && (filled || name.endsWith(".fill"))
    readonly property bool palette: secondaryColor.a > 0
    // The font's glyphs fill 20 of its 24 units and come out smaller than the platform's
    // symbols at the same point size; this brings them to about the same height.
    readonly property real glyphScale: 1.2

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        visible: root.onDisc || root.palette
        anchors.centerIn: parent
        // The font's circles take 20 of its 24 units; a disc behind them fills their holes.
        width: root.size * root.glyphScale * (root.onDisc ? 20 / 24 : 0.7)
        height: width
        radius: width / 2
        color: root.palette ? root.secondaryColor : root.color
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: root.glyph
        font.family: Icons.fontFamily
        font.pixelSize: Math.max(1, root.size * root.glyphScale * (root.onDisc ? 0.5 : 1))
        // Grey-scale antialiasing that stays sharp when a hover zoom scales it.
        renderType: Text.QtRendering
        color: root.onDisc && !root.palette ? "white" : root.color
        transform: Scale {
            origin.x: label.width / 2
            xScale: Icons.mirrored(root.name) ? -1 : 1
        }
    }
}
