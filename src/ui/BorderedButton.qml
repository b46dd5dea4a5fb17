import QtQuick
import QtQuick.Templates as T
import Clearnook.Ui

// A push button in the platform's look: bordered (a translucent tint with tinted title) or
// prominent (filled with the tint, white title), at the small, regular or large control size,
// with an optional system symbol before the title. Tab gives it a focus ring; Space presses it.
T.Button {
    id: control

    property string symbol
    property bool prominent: false
    property string controlSize: "regular" // "small", "regular" or "large"
    property color tint: Theme.accent
    // Disabled, a button is grey whatever its tint, as on a Mac: a dimmed tint still read as
    // active on a dark window.
    readonly property color labelColor: !enabled ? Theme.tertiaryLabel : prominent ? "white" : tint

    readonly property real controlHeight: controlSize === "small" ? 20 : controlSize === "large" ? 30 : 24

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(controlHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: controlSize === "small" ? 8 : controlSize === "large" ? 16 : 12
    rightPadding: leftPadding
    topPadding: 2
    bottomPadding: 2
    hoverEnabled: true

    font.family: Theme.fontFamily
    font.pixelSize: controlSize === "small" ? Theme.subheadlineSize : Theme.bodySize
    font.weight: prominent ? Font.DemiBold : Font.Medium

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol !== ""
                name: control.symbol
                size: control.font.pixelSize
                color: control.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.labelColor
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        id: shape
        implicitHeight: control.controlHeight
        radius: control.controlSize === "large" ? 8 : 6
        color: !control.enabled ? Theme.opacity(Theme.label, 0.07)
               : control.prominent
               ? (control.down ? Theme.blended(control.tint, false, 0.15)
                               : control.hovered ? Theme.blended(control.tint, true, 0.08) : control.tint)
               : Theme.opacity(control.tint, control.down ? 0.28 : control.hovered ? 0.2 : 0.14)

        // Focus that came from the keyboard (Tab) shows as a ring.
        FocusRing {
            shown: control.visualFocus
            targetRadius: shape.radius
        }
    }
}
