import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The orange badge of a personal test build: compact in the sidebar's storage footer, full in
// the overview's header. Without a tester name it is hidden and takes no room.
Rectangle {
    id: badge

    property bool compact: false
    readonly property string name: TesterVersion.name
    readonly property string text: compact ? "Testversion · " + name
                                           : "Testversion für " + name + " – bitte nicht weitergeben"

    visible: name !== ""
    implicitWidth: visible ? row.implicitWidth + 16 : 0
    implicitHeight: visible ? row.implicitHeight + 8 : 0
    radius: height / 2
    color: Theme.opacity(Theme.orange, 0.12)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 6

        SymbolIcon {
            name: "person.badge.shield.checkmark"
            color: Theme.orange
            size: label.font.pixelSize
        }
        Text {
            id: label
            Layout.fillWidth: true
            text: badge.text
            color: Theme.orange
            font.pixelSize: badge.compact ? Theme.caption2Size : Theme.captionSize
            font.weight: Font.DemiBold
            wrapMode: badge.compact ? Text.NoWrap : Text.Wrap
            maximumLineCount: badge.compact ? 1 : 2
            elide: Text.ElideRight
        }
    }

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && visible
    ToolTip.text: "Persönliche Testversion für " + name + ". Bitte nicht weitergeben oder kopieren."
}
