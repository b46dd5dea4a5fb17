import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// A serious finding on a card of its own.
Card {
    id: card

    // A Finding record, as the list model gives it.
    property var finding: ({ url: "", name: "", reasons: [], levelValue: 0, isApp: false, canTrash: false })
    signal removeRequested(var finding)

    Layout.fillWidth: true
    padding: 16

    content: FindingRow {
        width: parent.width
        finding: card.finding
        onRemoveRequested: finding => card.removeRequested(finding)
    }
}
