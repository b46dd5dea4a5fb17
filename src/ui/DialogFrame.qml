import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Clearnook.Ui

// The frame of the program's dialogs and sheets: a rounded card with a soft shadow, centred over
// the dimmed window, modal. Return presses the default action (accept()) and Escape cancels
// (reject()), whichever control has the focus; a sheet that must not be cancelled turns
// `escapeCancels` off. The caller sets the content (contentItem) and the width.
Dialog {
    id: frame

    property bool returnAccepts: true
    property bool escapeCancels: true
    property real cornerRadius: 14

    parent: Overlay.overlay
    anchors.centerIn: parent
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
        DropShadow {
            anchors.fill: frameBackground
            source: frameBackground
            verticalOffset: 8
            radius: 24
            samples: 49
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.22)
            transparentBorder: true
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
