import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Disk

// One row of the disk page's list card: icon, name with badges, size bar, size, the Finder button
// and the chevron of a folder that opens. A click opens the folder when it can.
Item {
    id: row

    property string path
    property string name
    property real size: 0
    property int kind: 0
    property bool opens: false
    property real fraction: 0
    property string appBadge
    property string packageBadge

    property bool first: false
    property bool last: false
    signal opened(string path, string name)

    // DiskEntry::Kind: 0 an item, 1 a folder's small files, 2 the system entry.
    readonly property bool pseudo: kind !== 0

    objectName: "diskRow_" + name
    implicitHeight: content.implicitHeight + 2 * 8 + (first ? 8 : 0) + (last ? 8 : 0)

    // The card behind the rows: rounded above the first row and below the last.
    Rectangle {
        anchors.fill: parent
        radius: row.first || row.last ? 10 : 0
        color: Theme.cardBackground
        Rectangle {
            visible: row.first !== row.last
            anchors { left: parent.left; right: parent.right }
            y: row.first ? parent.height / 2 : 0
            height: parent.height / 2
            color: Theme.cardBackground
        }
    }
    Rectangle {
        visible: !row.first
        anchors { left: parent.left; right: parent.right; leftMargin: 8 + 52; rightMargin: 8; top: parent.top }
        height: 1
        color: Theme.opacity(Theme.label, 0.1)
    }

    MouseArea {
        id: clickArea
        objectName: "open"
        anchors.fill: parent
        onClicked: if (row.opens) row.opened(row.path, row.name)
    }

    RowLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                  verticalCenterOffset: ((row.first ? 8 : 0) - (row.last ? 8 : 0)) / 2; margins: 8 + 8 }
        spacing: 12

        Item {
            implicitWidth: 32
            implicitHeight: 32
            Tile3D {
                visible: row.pseudo
                symbol: row.kind === 2 ? "gearshape.2" : "doc.on.doc"
                color: Theme.gray
                size: 32
                isBusy: false
            }
            Image {
                visible: !row.pseudo
                anchors.fill: parent
                asynchronous: true
                source: row.pseudo ? "" : Files.iconSource(row.path)
                sourceSize.width: 32
                sourceSize.height: 32
                fillMode: Image.PreserveAspectFit
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: row.name
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.Medium
                    color: Theme.label
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                Badge {
                    objectName: "appBadge"
                    visible: row.appBadge !== ""
                    text: row.appBadge
                    color: Theme.disk
                    fill: 0.15
                    horizontalPadding: 6
                    verticalPadding: 1
                }
                Badge {
                    objectName: "packageBadge"
                    visible: row.packageBadge !== ""
                    text: row.packageBadge
                    color: Theme.disk
                    fill: 0.15
                    horizontalPadding: 6
                    verticalPadding: 1
                }
                Item { Layout.fillWidth: true }
            }

            Item {
                id: bar
                Layout.fillWidth: true
                implicitHeight: 6
                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    color: Theme.opacity(Theme.label, 0.07)
                }
                Rectangle {
                    width: Math.max(3, Math.min(1, row.fraction) * bar.width)
                    height: parent.height
                    radius: 3
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.lighter(Theme.disk, 1.15) }
                        GradientStop { position: 1; color: Theme.disk }
                    }
                }
            }
        }

        NumericText {
            Layout.preferredWidth: 90
            monospacedDigits: true
            horizontalAlignment: Text.AlignRight
            text: Format.byteText(row.size)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryLabel
        }

        // The slot stays where no button is shown, so that the sizes line up.
        Item {
            implicitWidth: 24
            implicitHeight: 24
            ToolButton {
                id: finderButton
                objectName: "finderButton"
                anchors.fill: parent
                visible: !row.pseudo
                flat: true
                background: Item {}
                ToolTip.visible: hovered
                ToolTip.text: "Im Finder zeigen"
                contentItem: SymbolIcon {
                    name: "magnifyingglass"
                    color: finderButton.hovered ? Theme.label : Theme.secondaryLabel
                }
                onClicked: DiskService.revealInFinder(row.path)
            }
        }

        SymbolIcon {
            name: "chevron.right"
            size: Theme.captionSize
            color: Theme.secondaryLabel
            opacity: row.opens ? 1 : 0
        }
    }
}
