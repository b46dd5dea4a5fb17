import QtQuick
import QtQuick.Layouts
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

    // Painted once per size: a page whose figures change every few seconds never blurs again.
    SoftShadow {
        anchors.fill: background
        anchors.margins: -extent
        cornerRadius: background.radius
        verticalOffset: 4
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.05)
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
