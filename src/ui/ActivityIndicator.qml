import QtQuick
import QtQuick.Window
import Clearnook.Ui

// The platform's small indeterminate progress indicator: twelve spokes whose brightness turns
// round while `running`.
Item {
    id: root

    property bool running: true
    property color color: Theme.secondaryLabel
    property real size: 16
    property int phase: 0

    implicitWidth: size
    implicitHeight: size

    Repeater {
        model: 12

        Rectangle {
            required property int index
            x: (root.width - width) / 2
            y: root.height * 0.05
            width: Math.max(1.5, root.size * 0.09)
            height: root.size * 0.28
            radius: width / 2
            color: root.color
            opacity: 0.25 + 0.75 * (((index - root.phase + 12) % 12) / 11)
            transform: Rotation {
                origin.x: width / 2
                origin.y: root.height / 2 - root.height * 0.05
                angle: index * 30
            }
        }
    }

    // One step at a time, twelve a second, and only while seen in a window on screen and inside
    // the view of its page: each step redraws the whole window, and a sign scrolled out of sight
    // would cost that for nothing.
    readonly property bool onScreen: seenCheck.seen
    readonly property bool turning: turn.running

    SeenOnScreen {
        id: seenCheck
        target: root
    }

    Timer {
        id: turn
        interval: 83
        repeat: true
        running: root.running && root.onScreen
        onTriggered: root.phase = (root.phase + 1) % 12
    }
}
