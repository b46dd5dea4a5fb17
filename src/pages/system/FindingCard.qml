import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// A serious finding on a card of its own.
Card {
    id: card

    property var finding
    signal removeRequested(var finding)

    Layout.fillWidth: true
    padding: 16

    content: FindingRow {
        width: parent.width
        finding: card.finding
        onRemoveRequested: finding => card.removeRequested(finding)
    }
}
