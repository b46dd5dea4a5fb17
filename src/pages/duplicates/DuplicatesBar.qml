import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Disk

// The bar along the bottom of the duplicates page while copies are chosen: how many and how big,
// the warning when groups keep everything, and the button that asks to move them.
Rectangle {
    id: bar

    property DuplicateSelection selection: null
    signal activated()

    readonly property int count: selection ? selection.count : 0
    readonly property real size: selection ? selection.size : 0
    readonly property int fullyChosen: selection ? selection.fullyChosenCount : 0
    readonly property bool shown: count > 0
    // The space the page keeps free above the bottom edge.
    readonly property real inset: shown ? height : 0

    visible: shown
    implicitHeight: row.implicitHeight + 24
    color: Theme.opacity(Theme.cardBackground, 0.95)

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.opacity(Theme.label, 0.1)
    }

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 24; rightMargin: 24; topMargin: 12; bottomMargin: 12 }
        spacing: 12
        ColumnLayout {
            spacing: 2
            NumericText {
                objectName: "barSummary"
                text: bar.count + " Kopien gewählt · " + Format.byteText(bar.size)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                color: Theme.label
            }
            Text {
                objectName: "barWarning"
                visible: bar.fullyChosen > 0
                text: "Bei " + bar.fullyChosen
                      + " Gruppe(n) sind alle Kopien gewählt – davon bleibt sicherheitshalber alles erhalten."
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: "orange"
            }
        }
        Item { Layout.fillWidth: true }
        BorderedButton {
            objectName: "trashButton"
            text: "In den Papierkorb …"
            symbol: "trash"
            prominent: true
            tint: Theme.red
            controlSize: "large"
            onClicked: bar.activated()
        }
    }
}
