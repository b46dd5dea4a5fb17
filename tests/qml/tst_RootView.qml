import QtQuick
import QtQuick.Controls
import QtTest
import Clearnook.Ui
import Clearnook.App

TestCase {
    id: testCase
    name: "RootView"
    when: windowShown
    visible: true
    width: 1120
    height: 720

    Component { id: rootComponent; RootView { anchors.fill: parent } }
    Component { id: storeComponent; RootView { anchors.fill: parent; storeEdition: true } }
    Component { id: target; IconTarget {} }
    Component { id: linkedPage; Rectangle { objectName: "linkedPage"; readonly property string title: "Verlinkt"; color: "white" } }
    Component {
        id: card
        StatCard {
            width: 260
            symbol: "trash"
            title: "Papierkorb"
            value: "1 GB"
            detail: "Leer"
        }
    }
    property var root

    function init() {
        Defaults.setValue("introGesehen", true) // the intro has its own test
        Router.selection = Destination.Overview
        root = createTemporaryObject(rootComponent, testCase)
        verify(root)
        waitForRendering(root)
    }

    function test_pageStartsFreshOnEveryChange() {
        const overview = root.currentPage
        verify(overview)
        compare(overview.destination, Destination.Overview)

        Router.selection = Destination.Photos
        const photos = root.currentPage
        verify(photos !== overview)
        compare(photos.destination, Destination.Photos)

        Router.selection = Destination.Contacts
        verify(root.currentPage !== photos)

        // An equal selection keeps the page.
        const contacts = root.currentPage
        Router.selection = Destination.Contacts
        verify(root.currentPage === contacts)
    }

    function test_gatedPagesStandInsideTheHomeAccessGate_data() {
        return [
            { tag: "disk", destination: Destination.Disk, gated: true },
            { tag: "largeFiles", destination: Destination.LargeFiles, gated: true },
            { tag: "duplicates", destination: Destination.Duplicates, gated: true },
            { tag: "contacts", destination: Destination.Contacts, gated: false },
        ]
    }

    function test_gatedPagesStandInsideTheHomeAccessGate(data) {
        Router.selection = data.destination
        const page = root.currentPage
        compare(page.hasOwnProperty("granted"), data.gated)
        if (data.gated) {
            compare(page.icon, Destinations.icon(data.destination))
            compare(page.page.destination, data.destination)
        }
    }

    // A link in a page pushes its destination onto the detail column's stack; the back button
    // goes back, and another sidebar row starts a new stack with its page as the root.
    function test_linkPushesAndTheSidebarResets() {
        Router.selection = Destination.Trash
        const trash = root.currentPage
        compare(root.stack.depth, 1)
        verify(!root.backButton.visible)
        const t = createTemporaryObject(target, testCase, { link: linkedPage })
        const c = createTemporaryObject(card, trash, { iconTarget: t })
        waitForRendering(root)
        mouseClick(c.icon)
        compare(root.stack.depth, 2)
        tryCompare(root.shownPage, "objectName", "linkedPage")
        compare(root.pageTitle, "Verlinkt")
        verify(root.currentPage === trash)
        // The way back names the page it leads to.
        tryCompare(root.backButton, "visible", true)
        compare(root.backButton.text, "Papierkorb")
        mouseClick(root.backButton)
        tryCompare(root.stack, "depth", 1)
        tryVerify(() => root.shownPage === trash)
        compare(root.pageTitle, "Papierkorb")
        tryCompare(root.stack, "busy", false)

        // Deeper again, then another page from the sidebar: a new stack of one.
        const again = createTemporaryObject(card, trash, { iconTarget: t })
        waitForRendering(root)
        mouseClick(again.icon)
        compare(root.stack.depth, 2)
        mouseClick(findChild(root, "sidebarRow_contacts"))
        compare(Router.selection, Destination.Contacts)
        compare(root.stack.depth, 1)
        compare(root.currentPage.destination, Destination.Contacts)
        verify(root.shownPage === root.currentPage)
        verify(!root.backButton.visible)
    }

    // An overview card selects its page: a new stack of one, no way back.
    function test_overviewCardsSelectTheirPage() {
        Router.selection = Destination.Overview
        const button = findChild(root.currentPage, "trashCardButton")
        verify(button)
        button.clicked()
        compare(Router.selection, Destination.Trash)
        compare(root.stack.depth, 1)
        tryCompare(root.shownPage, "objectName", "trashView")
        verify(!root.backButton.visible)
    }

    function texts(section) {
        const header = findChild(section, "sidebarHeader_" + section.index)
        return header.visible ? header.text : ""
    }

    // The rows under their headers, in the order shown, by raw value.
    function sidebarContent(view) {
        const shown = []
        for (let i = 0; i < 4; ++i) {
            const section = findChild(view, "sidebarSection_" + i)
            if (!section.visible)
                continue
            const rows = []
            for (let j = 0; j < section.children.length; ++j) {
                const child = section.children[j]
                if (child.objectName.startsWith("sidebarRow_") && child.visible)
                    rows.push({ y: child.y, name: child.objectName.substring(11) })
            }
            rows.sort((a, b) => a.y - b.y)
            shown.push({ header: texts(section), rows: rows.map(r => r.name) })
        }
        return shown
    }

    // Sections, their order and the edition filter.
    function test_sidebarSections_data() {
        const direct = [
            { header: "", rows: ["overview"] },
            { header: "Bibliotheken", rows: ["photos", "contacts"] },
            { header: "Mac", rows: ["disk", "largeFiles", "duplicates", "uninstall", "caches", "mail", "trash"] },
            { header: "Schutz & Tempo", rows: ["security", "background", "speed", "updates"] },
        ]
        return [
            { tag: "direct", store: false, expected: direct },
            { tag: "store", store: true, expected: direct.slice(0, 3) },
        ]
    }

    function test_sidebarSections(data) {
        const view = data.store ? createTemporaryObject(storeComponent, testCase) : root
        waitForRendering(view)
        compare(JSON.stringify(sidebarContent(view)), JSON.stringify(data.expected))
        // Top to bottom, the sections follow each other.
        let last = -1
        for (let i = 0; i < 4; ++i) {
            const section = findChild(view, "sidebarSection_" + i)
            if (!section.visible)
                continue
            verify(section.y > last)
            last = section.y
        }
        compare(view.shownRows.length, data.store ? 10 : 14)
    }

    // The arrow keys move the selection through the rows, as in a Mac sidebar.
    function test_arrowKeysMoveThroughTheSidebar() {
        mouseClick(findChild(root, "sidebarRow_contacts"))
        verify(root.sidebar.activeFocus)
        keyClick(Qt.Key_Down)
        compare(Router.selection, Destination.Disk)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(Router.selection, Destination.Photos)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(Router.selection, Destination.Overview)
        Router.selection = Destination.Updates
        keyClick(Qt.Key_Down)
        compare(Router.selection, Destination.Updates)
    }

    // With Control or Option the arrows stay on the page ("Macintosh HD" here).
    function test_modifiedArrowsKeepThePage() {
        mouseClick(findChild(root, "sidebarRow_disk"))
        verify(root.sidebar.activeFocus)
        for (const modifiers of [Qt.ControlModifier, Qt.AltModifier]) {
            for (const key of [Qt.Key_Up, Qt.Key_Down]) {
                keyClick(key, modifiers)
                compare(Router.selection, Destination.Disk)
            }
        }
    }

    // The storage footer is as wide as the sidebar; its panel keeps 10 points off each side and
    // off the bottom, and keeps its width whatever the figures.
    function test_footerSpansTheSidebar() {
        const footer = root.footer
        const sidebarWidth = findChild(root, "sidebar").width
        compare(sidebarWidth, 230)
        compare(footer.width, 230)
        let panel = null
        for (let i = 0; i < footer.children.length; ++i) {
            if (footer.children[i].radius === Theme.smallRadius)
                panel = footer.children[i]
        }
        verify(panel)
        compare(panel.width, 210)
        compare(footer.mapToItem(root, 0, footer.height).y, root.height)
        compare(panel.mapToItem(footer, 0, panel.height).y, footer.height - 10)
        footer.storage.available = 1
        footer.storage.total = 5e12
        compare(panel.width, 210)
    }

    // A window too short for all rows scrolls the sidebar and shows its scroll bar.
    function test_shortWindowScrollsTheSidebar() {
        const bar = findChild(root, "sidebarScrollBar")
        verify(bar)
        compare(bar.policy, ScrollBar.AlwaysOff)
        root.anchors.fill = undefined
        root.height = 400
        root.width = 900
        waitForRendering(root)
        compare(bar.policy, ScrollBar.AlwaysOn)
        verify(bar.visible)
        // Moving down with the keys brings the selected row into view.
        mouseClick(findChild(root, "sidebarRow_overview"))
        for (let i = 0; i < 13; ++i)
            keyClick(Qt.Key_Down)
        compare(Router.selection, Destination.Updates)
        const row = findChild(root, "sidebarRow_updates")
        const bottom = row.mapToItem(root.sidebarList, 0, row.height).y
        verify(bottom <= root.sidebarList.height + 0.5)
    }

    // The split's divider drags the sidebar wider or narrower, never below 210 points, and never
    // so wide that the page has less room than in the smallest window; the footer follows.
    function test_dividerResizesTheSidebar() {
        const sidebar = findChild(root, "sidebar")
        const divider = findChild(root, "sidebarDivider")
        verify(divider)
        compare(sidebar.width, 230)
        const y = root.height / 2
        const steps = [[60, 290], [-200, 210], [400, 1120 - 670]]
        for (const [by, expected] of steps) {
            const x = sidebar.width + 2
            mousePress(root, x, y)
            mouseMove(root, x + by / 2, y)
            mouseMove(root, x + by, y)
            mouseRelease(root, x + by, y)
            compare(sidebar.width, expected, "dragged by " + by)
            compare(root.footer.width, expected)
        }
        // A narrower window takes the room back from the sidebar first.
        root.anchors.fill = undefined
        root.width = 900
        compare(sidebar.width, 230)
    }
}
