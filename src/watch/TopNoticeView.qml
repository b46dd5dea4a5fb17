import QtQuick
import QtQuick.Window
import Clearnook.Ui

// One notice at the top of the screen. With a compositor the card floats with its shadow on a
// transparent window; without one the window is the card itself, opaque, cut to its rounded shape
// by the presenter.
Window {
    id: window
    objectName: "topNotice"

    property alias symbol: card.symbol
    property alias tint: card.tint
    property alias titleText: card.titleText
    property alias bodyText: card.bodyText
    property alias primaryText: card.primaryText
    property alias secondaryText: card.secondaryText
    property alias composited: card.composited
    readonly property alias margin: card.margin
    readonly property alias cornerRadius: card.cornerRadius

    signal answered(bool primary)

    width: card.implicitWidth
    height: card.implicitHeight
    color: card.composited ? "transparent" : Theme.cardBackground

    TopNoticeCard {
        id: card
        anchors.fill: parent
        onAnswered: primary => window.answered(primary)
    }
}
