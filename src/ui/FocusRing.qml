import QtQuick
import Clearnook.Ui

// The keyboard focus ring: a soft accent outline just outside the parent's shape, shown while
// `shown` (a control's visualFocus: focus that came from the keyboard).
Rectangle {
    id: ring

    property bool shown: false
    // The corner radius of the shape it surrounds.
    property real targetRadius: 6
    readonly property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: targetRadius + gap
    color: "transparent"
    border.width: 3
    border.color: Theme.opacity(Theme.accent, 0.55)
    visible: shown
}
