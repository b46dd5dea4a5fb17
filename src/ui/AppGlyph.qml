import QtQuick
import QtQuick.Shapes
import Clearnook.Ui

// The program's logo at any size: an accent-gradient rounded square with an open white ring and
// a sparkle in the ring's opening.
Item {
    id: glyph

    property real size: 64

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    SoftShadow {
        anchors.fill: square
        anchors.margins: -extent
        cornerRadius: square.radius
        verticalOffset: 0.05 * glyph.size
        radius: 0.12 * glyph.size
        color: Theme.opacity(Theme.accentDeep, 0.25)
    }

    ContinuousRect {
        id: square
        anchors.fill: parent
        radius: 0.27 * glyph.size
        gradient: Theme.accentGradient
    }

    // The ring, open in its upper-right quarter: 0 to 0.76 of a turn from 3 o'clock, clockwise.
    Shape {
        objectName: "ring"
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: "white"
            strokeWidth: 0.1 * glyph.size
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: glyph.size / 2
                centerY: glyph.size / 2
                radiusX: 0.26 * glyph.size
                radiusY: 0.26 * glyph.size
                startAngle: 0
                sweepAngle: 0.76 * 360
            }
        }
    }

    SymbolIcon {
        objectName: "sparkle"
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: 0.2 * glyph.size
        anchors.verticalCenterOffset: -0.2 * glyph.size
        name: "sparkle"
        filled: true
        size: 0.25 * glyph.size
        color: "white"
    }
}
