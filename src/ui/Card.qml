import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Clearnook.Ui

// A rounded panel holding a block of page content. The content is inset by `padding`, spans the
// card's width (the card takes the full width of a layout) and sets the card's height.
Item {
    id: card

    property real padding: 20
    default property alias content: body.data
    readonly property alias contentItem: body

    Layout.fillWidth: true
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < body.children.length; ++i)
            widest = Math.max(widest, body.children[i].implicitWidth)
        return widest + 2 * padding
    }
    implicitHeight: body.childrenRect.height + 2 * padding

    // Drawn once and kept: uncached, the blur runs again on every frame of the window, and a
    // page whose figures change every few seconds pays for it on each.
    DropShadow {
        anchors.fill: background
        source: background
        cached: true
        horizontalOffset: 0
        verticalOffset: 4
        radius: 12
        samples: 25
        color: Qt.rgba(0, 0, 0, 0.05)
        transparentBorder: true
    }

    ContinuousRect {
        id: background
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.cardBackground
        borderColor: Theme.opacity(Theme.label, 0.07)
        borderWidth: 1
    }

    Item {
        id: body
        x: card.padding
        y: card.padding
        width: Math.max(0, card.width - 2 * card.padding)
        height: childrenRect.height
    }
}
