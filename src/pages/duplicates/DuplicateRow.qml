import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Disk

// One row of the duplicates list: the folder note, a card's head, one copy with its check box, or
// the card's foot with the warning when every copy is chosen. Consecutive rows of a group draw
// one card.
Item {
    id: root

    // The row's fields (DupRow's roles); kind: 0 the note, 1 a head, 2 a copy, 3 a foot.
    property int kind: 0
    property string groupId
    property string title
    property string detail
    property string wasted
    property string url
    property string location
    property string fileName
    property string modified
    property bool isOriginal: false
    property DuplicateSelection selection: null
    // The row's mark in the selection: a copy is ticked, a foot's group is fully chosen.
    property bool marked: false

    readonly property bool chosen: kind === 2 && marked
    readonly property bool allChosen: kind === 3 && marked

    objectName: kind === 1 ? "group_" + title : kind === 2 ? "copy_" + url : kind === 3 ? "foot_" + groupId : "note"
    implicitHeight: kind === 0 ? note.implicitHeight + 12
                  : kind === 1 ? head.implicitHeight + 16 + 12
                  : kind === 2 ? copy.implicitHeight + 12
                  : (allChosen ? warning.implicitHeight + 10 : 0) + 16 + 12

    // The card behind the head, copies and foot: rounded above the head and below the foot.
    Rectangle {
        visible: root.kind !== 0
        anchors { fill: parent; bottomMargin: root.kind === 3 ? 12 : 0 }
        radius: root.kind === 2 ? 0 : 12
        color: Theme.cardBackground
        Rectangle {
            visible: root.kind !== 2
            anchors { left: parent.left; right: parent.right }
            y: root.kind === 1 ? parent.height / 2 : 0
            height: parent.height / 2
            color: Theme.cardBackground
        }
    }

    Text {
        id: note
        visible: root.kind === 0
        width: parent.width
        text: "Ordner gelten als doppelt, wenn sie genau dieselben Dateien mit demselben Inhalt enthalten. Liegt ein Ordner in einem anderen doppelten Ordner, steht nur der äußere hier."
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryLabel
        wrapMode: Text.Wrap
    }

    RowLayout {
        id: head
        visible: root.kind === 1
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16; topMargin: 16 + 12 }
        spacing: 12
        AppIcon {
            url: root.kind === 1 ? root.url : ""
            fallback: "doc.on.doc"
            size: 34
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: root.title
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                color: Theme.label
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                objectName: "detail"
                text: root.detail
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
            }
        }
        NumericText {
            objectName: "wasted"
            text: root.wasted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            font.weight: Font.DemiBold
            color: Theme.duplicates
        }
    }

    Item {
        visible: root.kind === 2
        anchors.fill: parent
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16 }
            height: 1
            color: Theme.opacity(Theme.label, 0.1)
        }
        MouseArea {
            objectName: "checkBox"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: finder.left }
            onClicked: if (root.selection) root.selection.setChosen(root.url, !root.chosen)
        }
        RowLayout {
            id: copy
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
            spacing: 10
            CheckMark {
                checked: root.chosen
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        objectName: "location"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: root.location
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        color: Theme.label
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    Badge {
                        objectName: "originalBadge"
                        visible: root.isOriginal
                        text: "Original"
                        color: Theme.accent
                        ToolTip.visible: originalHover.hovered
                        ToolTip.text: "Die älteste Kopie"
                        HoverHandler { id: originalHover }
                    }
                    Item { Layout.fillWidth: true }
                }
                Text {
                    visible: root.fileName !== ""
                    text: root.fileName
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryLabel
                }
                Text {
                    visible: root.modified !== ""
                    text: root.modified
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryLabel
                }
            }
            Item { implicitWidth: 24; implicitHeight: 24 }
        }
        ToolButton {
            id: finder
            objectName: "finderButton"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            implicitWidth: 24
            implicitHeight: 24
            flat: true
            background: Item {}
            ToolTip.visible: hovered
            ToolTip.text: "Im Finder zeigen"
            contentItem: SymbolIcon {
                name: "magnifyingglass"
                color: finder.hovered ? Theme.label : Theme.secondaryLabel
            }
            onClicked: DuplicateFinder.revealInFinder(root.url)
        }
    }

    RowLayout {
        id: warning
        objectName: "groupWarning"
        visible: root.allChosen
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16; topMargin: 6 }
        spacing: 6
        SymbolIcon { name: "exclamationmark.triangle.fill"; size: Theme.calloutSize; color: "orange" }
        Text {
            objectName: "warningText"
            Layout.fillWidth: true
            text: "Alle Kopien gewählt – eine muss bleiben. Entferne bei einer das Häkchen."
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: "orange"
            wrapMode: Text.Wrap
        }
    }
}
