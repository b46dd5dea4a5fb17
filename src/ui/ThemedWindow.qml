import QtQuick
import QtQuick.Controls
import Clearnook.Ui

// A window whose standard controls take their colours from Theme, in either appearance: the
// palette that scroll bars, tool tips, menus, pop-ups and dialogs read is derived here, so that
// none of them stays light in the dark appearance.
ApplicationWindow {
    id: window

    color: Theme.windowBackground

    palette.window: Theme.windowBackground
    palette.windowText: Theme.label
    palette.base: Theme.controlBackground
    palette.alternateBase: Theme.blended(Theme.controlBackground, !Theme.dark, 0.04)
    palette.text: Theme.label
    palette.button: Theme.windowBackground
    palette.buttonText: Theme.label
    palette.brightText: "white"
    palette.highlight: Theme.accent
    palette.highlightedText: "white"
    palette.link: Theme.blue
    palette.placeholderText: Theme.tertiaryLabel
    palette.toolTipBase: Theme.dark ? Qt.rgba(0.17, 0.17, 0.17, 1) : Qt.rgba(0.98, 0.98, 0.98, 1)
    palette.toolTipText: Theme.label
    // The shades: scroll-bar handles (mid, dark when pressed), frames and shadows.
    palette.light: Theme.opacity(Theme.label, 0.12)
    palette.midlight: Theme.opacity(Theme.label, 0.2)
    palette.mid: Theme.dark ? Qt.rgba(1, 1, 1, 0.4) : Qt.rgba(0, 0, 0, 0.35)
    palette.dark: Theme.dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    palette.shadow: "black"
}
