import QtQuick
import QtQuick.Controls
import Clearnook.Ui

// The frame of the program's dialogs and sheets: a rounded card with a soft shadow, centred over
// the dimmed window (or over `centredOver`), modal. Return presses the default action (accept()) and Escape cancels
// (reject()), whichever control has the focus; a sheet that must not be cancelled turns
// `escapeCancels` off. The caller sets the content (contentItem) and the width.
Dialog {
    id: frame

    property bool returnAccepts: true
    property bool escapeCancels: true
    property real cornerRadius: 14

    // The item the dialog stands centred over: the window unless told otherwise (a page with a
    // list beside its detail centres its dialog over itself, not over the list by the sidebar).
    property Item centredOver: null
    readonly property rect centredArea: {
        if (!parent)
            return Qt.rect(0, 0, 0, 0)
        if (!centredOver)
            return Qt.rect(0, 0, parent.width, parent.height)
        // Read for the binding: the page's size follows the window's.
        void [centredOver.width, centredOver.height, parent.width, parent.height]
        return centredOver.mapToItem(parent, 0, 0, centredOver.width, centredOver.height)
    }

    parent: Overlay.overlay
    x: Math.round(centredArea.x + (centredArea.width - width) / 2)
    y: Math.round(centredArea.y + (centredArea.height - height) / 2)
    modal: true
    // Escape is handled below, so that it always means "cancel".
    closePolicy: Popup.NoAutoClose
    focus: true
    padding: 22
    topPadding: 20
    header: null
    footer: null

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.4 : 0.25)
    }

    background: Item {
        SoftShadow {
            anchors.fill: frameBackground
            anchors.margins: -extent
            cornerRadius: frameBackground.radius
            verticalOffset: 8
            radius: 24
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.22)
        }
        ContinuousRect {
            id: frameBackground
            anchors.fill: parent
            radius: frame.cornerRadius
            color: Theme.dark ? Theme.blended(Theme.cardBackground, true, 0.08) : Theme.cardBackground
            borderColor: Theme.opacity(Theme.label, Theme.dark ? 0.2 : 0.12)
            borderWidth: 1
        }

        // The keys live with the frame's own background, which every dialog keeps.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: frame.opened && frame.returnAccepts
            onActivated: frame.accept()
        }
        Shortcut {
            sequence: "Escape"
            enabled: frame.opened && frame.escapeCancels
            onActivated: frame.reject()
        }
    }
}
