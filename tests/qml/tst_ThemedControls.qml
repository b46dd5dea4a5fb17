import QtQuick
import QtQuick.Controls
import QtTest
import Clearnook.Ui

// The window's standard controls take their colours from Theme in either appearance; menus and
// pickers are as wide as their widest entry.
TestCase {
    id: testCase
    name: "ThemedControls"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Component {
        id: windowComponent
        ThemedWindow {
            width: 400
            height: 300
            visible: true
            readonly property alias menu: menu
            readonly property alias bar: bar
            ScrollBar { id: bar }
            ThemedMenu {
                id: menu
                ThemedMenuItem { text: "Kurz" }
                ThemedMenuItem { text: "Hinweis bei wenig Speicher (unter 15 GB)"; checkable: true; checked: true }
                ThemedMenuItem { text: "Verborgen, aber sehr, sehr, sehr, sehr, sehr, sehr, sehr, sehr lang"; visible: false }
            }
        }
    }
    Component {
        id: pickerComponent
        Picker { model: ["ab 50 MB", "ab 100 MB", "ab 500 MB", "ab 1 GB"]; currentIndex: 1 }
    }

    function cleanup() {
        Theme.dark = false
    }

    function test_paletteFollowsTheAppearance_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_paletteFollowsTheAppearance(data) {
        const w = createTemporaryObject(windowComponent, testCase)
        Theme.dark = data.dark
        verify(Qt.colorEqual(w.color, Theme.windowBackground))
        for (const control of [w, w.menu, w.bar]) {
            verify(Qt.colorEqual(control.palette.window, Theme.windowBackground))
            verify(Qt.colorEqual(control.palette.windowText, Theme.label))
            verify(Qt.colorEqual(control.palette.base, Theme.controlBackground))
            verify(Qt.colorEqual(control.palette.highlight, Theme.accent))
        }
        // Tool tips dark on dark, light on light.
        verify((w.palette.toolTipBase.hslLightness < 0.5) === data.dark)
        // Scroll-bar handles stand out from the background.
        verify((w.palette.mid.hslLightness > 0.5) === data.dark)
    }

    function test_menuAsWideAsItsWidestShownEntry() {
        const w = createTemporaryObject(windowComponent, testCase)
        w.menu.open()
        tryCompare(w.menu, "opened", true)
        const widest = w.menu.itemAt(1)
        const hidden = w.menu.itemAt(2)
        compare(hidden.height, 0)
        verify(widest.width >= widest.implicitWidth)
        verify(w.menu.width < hidden.implicitWidth)
        compare(w.menu.itemAt(0).width, widest.width)
        w.menu.close()
    }

    function test_pickerAsWideAsItsWidestRow() {
        const p = createTemporaryObject(pickerComponent, testCase)
        compare(p.displayText, "ab 100 MB")
        const metrics = Qt.createQmlObject('import QtQuick; TextMetrics {}', p)
        metrics.font = p.font
        metrics.text = "ab 100 MB"
        verify(p.width >= metrics.advanceWidth + p.leftPadding + p.rightPadding - 0.5)
        p.currentIndex = 3
        compare(p.implicitWidth, p.widestRow + p.leftPadding + p.rightPadding)
        mouseClick(p)
        tryCompare(p.popup, "opened", true)
        const list = p.popup.contentItem
        compare(list.count, 4)
        verify(p.popup.width >= list.implicitWidth)
        keyClick(Qt.Key_Escape)
        tryCompare(p.popup, "visible", false)
    }
}
