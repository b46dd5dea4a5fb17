import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Uninstall

// One row of the parts list: a checkbox (leftovers only), the place's tile, the place with its
// badge, the path (the home written "~"), the size and "Im Finder zeigen". In a pane too narrow
// for one line (the smallest window) the size and the button move under the path, and the badge
// under the place, so that nothing is cut off.
GridLayout {
    id: row

    property string icon: "doc"
    property string place
    property string url
    // Bytes, or undefined for none.
    property var size
    property string badge
    // Why the row starts unticked, under the path; empty for none.
    property string note
    property bool checkable: false
    property bool checked: true
    signal toggled(bool checked)

    readonly property alias checkBox: checkBox
    readonly property alias revealButton: revealButton

    // Place and file name: a path's slashes would read as the object map's separators.
    objectName: "partRow_" + place + "_" + url.substring(url.lastIndexOf("/") + 1)
    Layout.fillWidth: true
    columnSpacing: 12
    rowSpacing: 2

    // The width one line needs, with the path at its shortest.
    readonly property real lineWidth: (checkable ? checkBox.implicitWidth + columnSpacing : 0) + 24 + columnSpacing
                                      + Math.max(placeText.implicitWidth + (badge.visible ? 6 + badge.implicitWidth : 0), 120)
                                      + columnSpacing
                                      + (sizeText.visible ? 8 + sizeText.implicitWidth + columnSpacing : 0) + 26
    // Judged by the room the list gives, not by the row's own width, which follows the choice.
    readonly property real room: parent ? parent.width : 0
    readonly property bool narrow: room > 0 && room < lineWidth

    CheckMark {
        id: checkBox
        Layout.row: 0
        Layout.column: 0
        objectName: "partCheck"
        visible: row.checkable
        interactive: true
        checked: row.checked
        Accessible.name: row.place
        onToggled: (checked) => row.toggled(checked)
    }
    Tile3D {
        Layout.row: 0
        Layout.column: 1
        symbol: row.icon
        color: Theme.uninstall
        size: 24
    }
    // The path gives way first: place and badge, size and button keep their widths.
    ColumnLayout {
        Layout.row: 0
        Layout.column: 2
        Layout.columnSpan: row.narrow ? 2 : 1
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        spacing: 2
        GridLayout {
            id: placeLine
            columns: row.narrow ? 1 : 2
            columnSpacing: 6
            rowSpacing: 2
            Text {
                id: placeText
                objectName: "partPlace"
                text: row.place
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.label
            }
            Badge {
                id: badge
                objectName: "partBadge"
                visible: row.badge !== ""
                text: row.badge
                color: Theme.orange
            }
        }
        Text {
            objectName: "partPath"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            text: UninstallPage.shortPath(row.url)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Text {
            objectName: "partNote"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            visible: row.note !== ""
            text: row.note
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.orange
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    DigitText {
        id: sizeText
        objectName: "partSize"
        Layout.row: row.narrow ? 1 : 0
        Layout.column: row.narrow ? 2 : 3
        Layout.alignment: row.narrow ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignVCenter
        Layout.leftMargin: 8
        Layout.minimumWidth: implicitWidth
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
        Layout.minimumWidth: 26
        Layout.row: row.narrow ? 1 : 0
        Layout.column: row.narrow ? 3 : 4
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
