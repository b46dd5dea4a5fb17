import QtQuick
import Clearnook.Ui

// The Finder icon of a program or file (`url`, an absolute path), or the symbol `fallback` on a
// faint tile where there is none. Whether the file exists is tested again whenever Files.epoch
// moves on, and icons are never cached.
Item {
    id: root

    property string url
    property string fallback: "questionmark.circle"
    property real size: 32

    // Reading Files.epoch makes the test run again each time it moves on.
    readonly property bool showsIcon: Files.epoch >= 0 && url !== "" && Files.exists(url)
    readonly property alias image: image
    readonly property alias fallbackTile: fallbackTile
    readonly property alias fallbackSymbol: fallbackSymbol

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Image {
        id: image
        anchors.fill: parent
        visible: root.showsIcon
        source: root.showsIcon ? Files.iconSource(root.url) : ""
        sourceSize.width: root.size
        sourceSize.height: root.size
        fillMode: Image.PreserveAspectFit
        cache: false
        smooth: true
    }

    ContinuousRect {
        id: fallbackTile
        anchors.fill: parent
        visible: !root.showsIcon
        radius: root.size * 0.25
        color: Theme.opacity(Theme.label, 0.06)

        SymbolIcon {
            id: fallbackSymbol
            anchors.centerIn: parent
            name: root.fallback
            size: root.size * 0.5
            color: Theme.secondaryLabel
        }
    }
}
