import QtQuick
import Clearnook.Ui

// The one check box of every ticking list: a small rounded square, filled with the accent colour
// and a white tick while `checked`. Most rows take the click on the whole row and draw it only;
// with `interactive` it takes clicks and the space bar itself and announces toggled() with the
// new state, which its owner keeps.
Item {
    id: mark

    property bool checked: false
    property bool interactive: false

    signal toggled(bool checked)

    function toggle() {
        if (!enabled)
            return
        toggled(!checked)
    }

    implicitWidth: 14
    implicitHeight: 14
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: interactive
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Keys.onSpacePressed: if (interactive) toggle()

    Rectangle {
        anchors.fill: parent
        radius: 3.5
        color: mark.checked ? Theme.accent : Theme.cardBackground
        border.width: mark.checked ? 0 : 1
        border.color: Theme.opacity(Theme.label, 0.28)

        Text {
            anchors.centerIn: parent
            visible: mark.checked
            text: Icons.glyph("checkmark")
            font.family: Icons.fontFamily
            font.pixelSize: 13
            color: "white"
        }

        FocusRing {
            shown: mark.activeFocus
            targetRadius: 3.5
        }
    }

    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        enabled: mark.interactive
        onClicked: mark.toggle()
    }
}
