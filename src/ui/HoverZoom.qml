import QtQuick
import Clearnook.Ui

// Wraps one item and enlarges it to `zoom` while the pointer rests on it, with the pointing-hand
// cursor. The zoom changes only the drawing: neighbours keep their places. The content fills
// the wrapper, which takes its size from the content.
Item {
    id: root

    property real zoom: 1.06
    // Off: neither zoom nor cursor, the content stays as it is.
    property bool interactive: true
    readonly property bool hovering: hover.hovered
    readonly property Item target: holder.children.length > 0 ? holder.children[0] : null
    default property alias content: holder.data

    implicitWidth: target ? target.implicitWidth : 0
    implicitHeight: target ? target.implicitHeight : 0
    scale: hovering ? zoom : 1

    // A spring of response 0.25 s and damping fraction 0.7, in the steps of 16 ms that
    // SpringAnimation takes: spring = (2π / 0.25)² × 0.016, damping = 4π × 0.7 / 0.25 × 0.016.
    Behavior on scale {
        SpringAnimation { spring: 10.106; damping: 0.563; epsilon: 0.0005 }
    }

    onTargetChanged: if (target) target.anchors.fill = holder

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
        enabled: root.interactive
        cursorShape: Qt.PointingHandCursor
    }
}
