import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The round storage gauge: a sunken track, a raised accent fill that sweeps clockwise from
// 12 o'clock to `fraction`, and a figure with its caption in the middle. The fill sweeps in
// when the gauge first shows and follows later changes of `fraction`.
Item {
    id: gauge

    property real fraction: 0
    property string centerValue
    property string centerCaption
    property real lineWidth: 18
    // The fraction the fill draws now; starts at 0 with every gauge.
    readonly property real shown: ring.shown

    readonly property alias track: track
    readonly property alias fill: fill
    readonly property alias valueText: valueText
    readonly property alias captionText: captionText

    // Room around the fill for its shadow, 1.5 points below the band.
    readonly property real shadowBleed: 3

    implicitWidth: 200
    implicitHeight: 200

    QtObject {
        id: ring
        property real shown: 0
        property bool appeared: false
    }

    // Coming on screen: the first sweep.
    Component.onCompleted: {
        ring.appeared = true
        sweep.duration = 900
        sweep.to = fraction
        sweep.restart()
    }
    onFractionChanged: {
        if (!ring.appeared)
            return
        sweep.stop()
        sweep.duration = 500
        sweep.to = fraction
        sweep.restart()
    }

    // Ease-out: the platform's curve (0, 0, 0.58, 1).
    NumberAnimation {
        id: sweep
        target: ring
        property: "shown"
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    BeveledRing {
        id: track
        anchors.fill: parent
        fraction: 1
        bandWidth: gauge.lineWidth
        face: Theme.opacity(Theme.label, 0.06)
        light: Qt.rgba(1, 1, 1, 0.7)
        dark: Qt.rgba(0, 0, 0, 0.18)
        edge: Qt.rgba(0, 0, 0, 0.12)
        sunken: true
    }

    BeveledRing {
        id: fill
        // Its shadow falls below the ring's frame: the item reaches past the frame by the bleed,
        // so that the shadow is drawn whole at 6 o'clock.
        anchors.fill: parent
        anchors.margins: -gauge.shadowBleed
        bleed: gauge.shadowBleed
        fraction: ring.shown
        bandWidth: gauge.lineWidth
        faceGradient: [Theme.accent, Theme.accentDeep, Theme.accent]
        light: Theme.blended(Theme.accent, true, 0.45)
        dark: Theme.blended(Theme.accentDeep, false, 0.40)
        edge: Theme.blended(Theme.accentDeep, false, 0.45)
        shadowColor: Qt.rgba(0, 0, 0, 0.15)
        shadowOffset: 1.5
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1.2 * gauge.lineWidth
        spacing: 2

        Item { Layout.fillHeight: true }
        NumericText {
            id: valueText
            Layout.fillWidth: true
            text: gauge.centerValue
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily
            font.pixelSize: 34
            font.weight: Font.Bold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            elide: Text.ElideRight
            color: Theme.label
        }
        Text {
            id: captionText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: gauge.centerCaption
            font.family: Theme.fontFamily
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondaryLabel
            elide: Text.ElideRight
        }
        Item { Layout.fillHeight: true }
    }
}
