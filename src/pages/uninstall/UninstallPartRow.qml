import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Uninstall

// One row of the parts list: a checkbox (leftovers only), the place's tile, the place with its
// badge, the path (the home written "~"), the size and "Im Finder zeigen".
RowLayout {
    id: row

    property string icon: "doc"
    property string place
    property string url
    // Bytes, or undefined for none.
    property var size
    property string badge
    property bool checkable: false
    property bool checked: true
    signal toggled(bool checked)

    readonly property alias checkBox: checkBox
    readonly property alias revealButton: revealButton

    // Place and file name: a path's slashes would read as the object map's separators.
    objectName: "partRow_" + place + "_" + url.substring(url.lastIndexOf("/") + 1)
    Layout.fillWidth: true
    spacing: 12

    CheckMark {
        id: checkBox
        objectName: "partCheck"
        visible: row.checkable
        interactive: true
        checked: row.checked
        Accessible.name: row.place
        onToggled: (checked) => row.toggled(checked)
    }
    Tile3D {
        symbol: row.icon
        color: Theme.uninstall
        size: 24
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        RowLayout {
            spacing: 6
            Text {
                objectName: "partPlace"
                text: row.place
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.label
            }
            Badge {
                objectName: "partBadge"
                visible: row.badge !== ""
                text: row.badge
                color: Theme.orange
            }
        }
        Text {
            objectName: "partPath"
            Layout.fillWidth: true
            text: UninstallPage.shortPath(row.url)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }
    Text {
        objectName: "partSize"
        Layout.leftMargin: 8
        visible: row.size !== undefined && row.size !== null
        text: visible ? Format.byteText(row.size) : ""
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryLabel
    }
    ToolButton {
        id: revealButton
        objectName: "revealButton"
        implicitWidth: 26
        implicitHeight: 26
        ToolTip.text: "Im Finder zeigen"
        ToolTip.visible: hovered
        ToolTip.delay: 600
        Accessible.name: "Im Finder zeigen"
        contentItem: SymbolIcon {
            name: "magnifyingglass"
            color: Theme.secondaryLabel
            size: Theme.calloutSize
        }
        background: Item {}
        onClicked: AppRemover.revealInFinder(row.url)
    }
}
