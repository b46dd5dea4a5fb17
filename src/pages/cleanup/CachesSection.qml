import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One section of the caches page: its header with an optional compact select-all button, then
// its rows on a card.
ColumnLayout {
    id: section

    property string title
    property bool showsSelectAll: false
    property bool allSelected: false
    default property alias content: body.data
    readonly property alias titleText: titleText
    readonly property alias selectAllButton: selectAll

    signal selectAll()

    Layout.fillWidth: true
    Layout.leftMargin: 24
    Layout.rightMargin: 24
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Text {
            id: titleText
            objectName: "sectionTitle"
            text: section.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.DemiBold
            color: Theme.secondaryLabel
        }
        Item { Layout.fillWidth: true }
        SelectAllButton {
            id: selectAll
            objectName: "sectionSelectAll"
            visible: section.showsSelectAll
            compact: true
            allSelected: section.allSelected
            action: () => section.selectAll()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 16
        radius: Theme.radius
        color: Theme.cardBackground

        ColumnLayout {
            id: body
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8; leftMargin: 12; rightMargin: 12 }
            spacing: 2
        }
    }
}
