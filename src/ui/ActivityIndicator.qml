import QtQuick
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

    NumberAnimation on phase {
        running: root.running && root.visible
        from: 0
        to: 12
        duration: 1000
        loops: Animation.Infinite
    }
}
