import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: testCase
    name: "SidebarStorageFooter"
    when: windowShown
    visible: true
    width: 300
    height: 200

    Component {
        id: footerComponent
        SidebarStorageFooter {
            width: 230
        }
    }

    function child(item, objectName) {
        const found = findChild(item, objectName)
        verify(found, objectName)
        return found
    }

    function cleanup() {
        Defaults.remove("ClearnookTester")
    }

    function test_bar_data() {
        return [
            { tag: "half used", total: 1e12, available: 5e11, orange: false, text: "500 GB frei von 1 TB" },
            { tag: "exactly 0.9", total: 1000, available: 100, orange: false, text: "100 Byte frei von 1 KB" },
            { tag: "0.95 used", total: 1e12, available: 5e10, orange: true, text: "50 GB frei von 1 TB" },
            { tag: "no total", total: 0, available: 5e9, orange: false, text: "5 GB frei von Null KB" }
        ]
    }

    function test_bar(data) {
        const footer = createTemporaryObject(footerComponent, testCase)
        footer.storage.total = data.total
        footer.storage.available = data.available
        waitForRendering(footer)

        const fill = child(footer, "storageFill")
        verify(Qt.colorEqual(fill.color, data.orange ? Theme.orange : Theme.accent))
        verify(fill.parent.width > 0)
        fuzzyCompare(fill.width, fill.parent.width * footer.storage.usedFraction, 1)
        compare(child(footer, "storageFigures").text, data.text)
    }

    // Showing the footer again reads the volume at once.
    function test_showingReadsAgain() {
        const footer = createTemporaryObject(footerComponent, testCase)
        footer.storage.total = 1000
        footer.storage.available = 50
        footer.visible = false
        compare(footer.storage.total, 1000)
        footer.visible = true
        verify(footer.storage.total !== 1000)
    }

    // A window closed to the menu bar keeps its items visible: showing it again reads at once.
    function test_showingTheWindowAgainReadsAgain() {
        const footer = createTemporaryObject(footerComponent, testCase)
        const window = footer.Window.window
        verify(window)
        footer.storage.total = 1000
        window.hide()
        verify(footer.visible)
        compare(footer.storage.total, 1000)
        window.show()
        tryVerify(() => footer.storage.total !== 1000)
    }

    // The compact badge stands above the storage line only in a build for a tester.
    function test_badgeAboveTheStorageLine() {
        const footer = createTemporaryObject(footerComponent, testCase)
        const badge = child(footer, "footerBadge")
        const line = child(footer, "storageLine")
        waitForRendering(footer)
        compare(badge.visible, false)
        compare(line.y, 0)

        Defaults.setValue("ClearnookTester", "Anna")
        compare(badge.visible, true)
        compare(badge.text, "Testversion · Anna")
        tryVerify(() => line.y >= badge.y + badge.height)
    }
}
