import QtQuick
import Clearnook.Ui

// Selects all items of a list or clears the selection; the caller's `action` decides which, by
// `allSelected`.
Item {
    id: root

    property bool allSelected: false
    property string title: "Alle auswählen"
    property bool compact: false
    property var action: null
    readonly property alias button: button

    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    BorderedButton {
        id: button
        anchors.fill: parent
        text: root.allSelected ? "Auswahl aufheben" : root.title
        symbol: root.allSelected ? "xmark.circle" : "checkmark.circle.fill"
        tint: Theme.accent
        controlSize: root.compact ? "small" : "regular"
        onClicked: {
            root.clicked()
            if (typeof root.action === "function")
                root.action()
        }
    }
}
