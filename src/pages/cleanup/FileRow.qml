import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Cleanup

// One tickable row of a file list: check box, Finder icon, name with its badge, note and detail
// line, and the size. A click anywhere on the row ticks or unticks it; the context menu shows the
// file in the Finder.
//
// `selected` is the owning page's RecordSelection, keyed by path; `isOn` is the row's "chosen"
// role of the list. The row reads and writes only its own path, so a page can hold thousands of
// paths without any row scanning them.
Item {
    id: row

    // A FileItem record, as the list models give it (the "record" role or get(row)).
    property var item: null
    property var selected: null
    // The detail line shows location and date instead of the file name.
    property bool showDate: false
    // Space left and right of the content, inside the row's clickable rectangle.
    property real horizontalPadding: 0

    readonly property string path: item ? item.url : ""
    property bool isOn: false
    // Above one decimal gigabyte.
    readonly property bool isLarge: item !== null && item.size > 1000000000
    readonly property string detail: {
        if (!item)
            return ""
        if (!showDate)
            return path.substring(path.lastIndexOf("/") + 1)
        return item.modified !== undefined ? item.location + " · " + Format.abbreviated(item.modified) : item.location
    }

    readonly property alias checkBox: checkBox
    readonly property alias icon: icon
    readonly property alias nameText: nameText
    readonly property alias badge: badge
    readonly property alias noteText: noteText
    readonly property alias detailText: detailText
    readonly property alias sizeText: sizeText

    function setOn(on) {
        if (selected !== null && path !== "")
            selected.setChosen(path, on)
    }

    function toggle() {
        setOn(!isOn)
    }

    implicitWidth: content.implicitWidth + 2 * horizontalPadding
    implicitHeight: content.implicitHeight + 8

    // A row outside a list view (a section's rows) is a stop of Tab itself; Space ticks it.
    property bool tabStop: false
    activeFocusOnTab: tabStop
    Keys.onSpacePressed: toggle()

    FocusRing {
        shown: row.activeFocus
        targetRadius: Theme.smallRadius
        anchors.margins: 1
    }

    RowLayout {
        id: content
        anchors { fill: parent; leftMargin: row.horizontalPadding; rightMargin: row.horizontalPadding; topMargin: 4; bottomMargin: 4 }
        spacing: 12

        // Drawn only: the row's mouse area takes every click, the box included.
        CheckMark {
            id: checkBox
            objectName: "checkBox"
            checked: row.isOn
        }

        AppIcon {
            id: icon
            objectName: "fileIcon"
            url: row.path
            fallback: "doc"
            size: 30
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    id: nameText
                    objectName: "fileName"
                    // Its natural width at most (whole pixels, so that layout rounding never
                    // elides it); the middle gives way when the row is narrow.
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: row.item ? row.item.name : ""
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.Medium
                    color: Theme.label
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }

                Badge {
                    id: badge
                    visible: row.item !== null && row.item.needsAdmin
                    text: "Admin-Passwort"
                    color: Theme.orange
                    fill: 0.15
                    horizontalPadding: 6
                    verticalPadding: 1
                }

                Item { Layout.fillWidth: true }
            }

            Text {
                id: noteText
                Layout.fillWidth: true
                visible: row.item !== null && row.item.note !== undefined
                text: visible ? row.item.note : ""
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Text {
                id: detailText
                Layout.fillWidth: true
                text: row.detail
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
        }

        DigitText {
            id: sizeText
            objectName: "fileSize"
            text: row.item ? Format.byteText(row.item.size) : ""
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: row.isLarge ? Font.DemiBold : Font.Normal
            color: row.isLarge ? Theme.orange : Theme.label
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                row.openMenu(event.x, event.y)
            else
                row.toggle()
        }
    }

    // The menu is made when asked for, so that thousands of rows carry none.
    function openMenu(x, y) {
        const menu = menuComponent.createObject(row)
        menu.closed.connect(() => menu.destroy())
        menu.popup(row, x, y)
    }

    Component {
        id: menuComponent

        ThemedMenu {
            objectName: "fileRowMenu"

            ThemedMenuItem {
                objectName: "revealInFinder"
                text: "Im Finder zeigen"
                onTriggered: MacCleanupService.revealInFinder(row.path)
            }
        }
    }
}
