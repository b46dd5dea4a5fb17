import QtQuick
import QtQuick.Window
import Clearnook.Ui

// A text whose changes roll in from below and push the old text up, as figures counting up do.
// The first text appears without motion. The two never overlap: the new one follows the old one
// a whole line below, and nothing is drawn outside the line while they move. Only a change of the
// text rolls, and only where it can be seen: out of sight (a hidden page, a hidden or minimised
// window) a change just swaps the texts, so no frame is drawn for it.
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
        roll.stop()
        rollProgress = 1
        if (ready && outgoing.text !== "" && onScreen)
            roll.start()
    }

    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
                                     && Window.window.visibility !== Window.Minimized
    // Hidden mid-roll: the new text stands at once.
    onOnScreenChanged: if (!onScreen && roll.running) roll.complete()
    // How far the new text has come in, 0 to 1.
    property real rollProgress: 1

    Text {
        id: outgoing
        width: root.width
        height: root.height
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

    NumberAnimation {
        id: roll
        readonly property real distance: root.height
        target: root
        property: "rollProgress"
        from: 0
        to: 1
        duration: 350
        easing.type: Easing.OutCubic
    }
    Binding { target: current; property: "y"; value: roll.distance * (1 - root.rollProgress) }
    Binding { target: current; property: "opacity"; value: root.rollProgress }
    Binding { target: outgoing; property: "y"; value: -roll.distance * root.rollProgress }
    Binding { target: outgoing; property: "opacity"; value: 1 - root.rollProgress }
}
