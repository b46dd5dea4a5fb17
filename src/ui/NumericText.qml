import QtQuick
import Clearnook.Ui

// A text whose changes roll in from below and push the old text up, as figures counting up do.
// The first text appears without motion. The two never overlap: the new one follows the old one
// a whole line below, and nothing is drawn outside the line while they move.
Item {
    id: root

    property string text
    property color color: Theme.label
    // Digits of equal width, for figures in columns and meters.
    property bool monospacedDigits: false
    property alias font: current.font
    property alias horizontalAlignment: current.horizontalAlignment
    property alias elide: current.elide
    property alias fontSizeMode: current.fontSizeMode
    property alias minimumPixelSize: current.minimumPixelSize
    readonly property alias contentWidth: current.contentWidth
    readonly property alias contentHeight: current.contentHeight
    readonly property alias truncated: current.truncated
    readonly property alias shownText: current.text

    implicitWidth: monospacedDigits ? currentDigits.implicitWidth : current.implicitWidth
    clip: roll.running
    implicitHeight: current.implicitHeight
    baselineOffset: current.baselineOffset

    property bool ready: false
    Component.onCompleted: {
        current.text = text
        ready = true
    }
    onTextChanged: {
        if (current.text === text)
            return
        outgoing.text = current.text
        current.text = text
        if (ready && outgoing.text !== "")
            roll.restart()
    }

    Text {
        id: outgoing
        width: root.width
        height: root.height
        opacity: 0
        color: root.monospacedDigits ? "transparent" : root.color
        font: current.font
        horizontalAlignment: current.horizontalAlignment
        verticalAlignment: Text.AlignVCenter
        elide: current.elide
        fontSizeMode: current.fontSizeMode
        minimumPixelSize: current.minimumPixelSize
        maximumLineCount: 1

        DigitText {
            anchors.fill: parent
            visible: root.monospacedDigits
            text: outgoing.text
            font: outgoing.font
            color: root.color
            horizontalAlignment: outgoing.horizontalAlignment
        }
    }

    Text {
        id: current
        width: root.width
        height: root.height
        color: root.monospacedDigits ? "transparent" : root.color
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1

        DigitText {
            id: currentDigits
            anchors.fill: parent
            visible: root.monospacedDigits
            text: current.text
            font: current.font
            color: root.color
            horizontalAlignment: current.horizontalAlignment
        }
    }

    ParallelAnimation {
        id: roll
        readonly property real distance: root.height
        NumberAnimation { target: current; property: "y"; from: roll.distance; to: 0; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { target: outgoing; property: "y"; from: 0; to: -roll.distance; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: 350; easing.type: Easing.OutCubic }
    }
}
