import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Clearnook.Ui

// A menu in the program's look, in either appearance, as wide as its widest shown entry, so
// that no entry is cut. Its entries are ThemedMenuItem and ThemedMenuSeparator.
T.Menu {
    id: menu

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 5
    margins: 0
    overlap: 1
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    delegate: ThemedMenuItem {}

    contentItem: ListView {
        // The widest entry that is shown.
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (entry && entry.visible)
                    widest = Math.max(widest, entry.implicitWidth)
            }
            return Math.ceil(widest)
        }
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height
                                   : false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: MenuBackground {}
}
