import QtQuick
import Clearnook.Ui

// Selects all items of a list or clears the selection; the caller's `action` decides which, by
// `allSelected`. It keeps the width of its wider title, so that switching between "Alle
// auswählen" and "Auswahl aufheben" moves nothing around it.
Item {
    id: root

    property bool allSelected: false
    property string title: "Alle auswählen"
    readonly property string clearTitle: "Auswahl aufheben"
    property bool compact: false
    property var action: null
    readonly property alias button: button

    signal clicked()

    implicitWidth: Math.max(selectWidth.implicitWidth, clearWidth.implicitWidth)
    implicitHeight: button.implicitHeight

    BorderedButton {
        id: button
        objectName: root.objectName !== "" ? root.objectName + "Button" : ""
        anchors.fill: parent
        text: root.allSelected ? root.clearTitle : root.title
        symbol: root.allSelected ? "xmark.circle" : "checkmark.circle.fill"
        tint: Theme.accent
        controlSize: root.compact ? "small" : "regular"
        onClicked: {
            root.clicked()
            if (typeof root.action === "function")
                root.action()
        }
    }

    // The two forms, measured only.
    BorderedButton {
        id: selectWidth
        visible: false
        text: root.title
        symbol: "checkmark.circle.fill"
        controlSize: button.controlSize
    }
    BorderedButton {
        id: clearWidth
        visible: false
        text: root.clearTitle
        symbol: "xmark.circle"
        controlSize: button.controlSize
    }
}
