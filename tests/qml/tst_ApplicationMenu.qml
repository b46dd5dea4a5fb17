import QtQuick
import QtQuick.Controls
import QtTest
import Clearnook.Ui
import Clearnook.App

// The application menu: entries, their order and texts, what each edition shows,
// the update search while a check runs, and the accessibility prompt of the hang notice.
TestCase {
    id: testCase
    name: "ApplicationMenu"
    when: windowShown
    visible: true
    width: 800
    height: 500

    // Stand-ins for the self-updater and the application's commands; they outlive every bar.
    property QtObject updater: QtObject {
        property bool isConfigured: true
        property bool isChecking: false
        property int checks: 0
        function checkFromMenu() { checks++ }
    }
    property QtObject commands: QtObject {
        property bool launchesAtLogin: false
        property var switched: []
        property bool hasTray: false
        property int panelOpens: 0
        function hangNoticeSwitched(on) { switched.push(on) }
        function openMenuBarPanel() { panelOpens++ }
    }
    Component {
        id: barComponent
        ApplicationMenuBar { width: 800 }
    }

    function init() {
        Defaults.remove("Menüleiste")
        Defaults.remove("HinweisWenigSpeicher")
        Defaults.remove("HinweisHaengendeProgramme")
        updater.isConfigured = true
        updater.isChecking = false
        updater.checks = 0
        commands.launchesAtLogin = false
        commands.switched = []
        commands.hasTray = false
        commands.panelOpens = 0
    }

    function cleanup() {
        init()
    }

    function makeBar(store) {
        const bar = createTemporaryObject(barComponent, testCase,
                                          { storeEdition: store, updater: updater, commands: commands })
        verify(bar)
        return bar
    }

    // The shown entries of the open menu, in order: text, or "—" for a divider.
    function entries(menu) {
        menu.open()
        tryCompare(menu, "opened", true)
        const shown = []
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (!entry.visible)
                continue
            shown.push(entry.text !== undefined && entry.text !== "" ? entry.text : "—")
        }
        menu.close()
        return shown
    }

    function entry(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).objectName === name)
                return menu.itemAt(i)
        }
        return null
    }

    function test_entriesOfTheEdition_data() {
        return [
            { tag: "direct", store: false, entries: [
                "Über Clearnook", "Nach Updates suchen …", "—", "Symbol in der Menüleiste",
                "Menüleisten-Panel öffnen", "—",
                "Hinweis bei wenig Speicher (unter 15 GB)", "Hinweis, wenn ein Programm hängt",
                "Beim Anmelden starten", "—", "Clearnook beenden"] },
            { tag: "store", store: true, entries: [
                "Über Clearnook", "—", "Symbol in der Menüleiste", "Menüleisten-Panel öffnen", "—",
                "Hinweis bei wenig Speicher (unter 15 GB)", "Beim Anmelden starten", "—",
                "Clearnook beenden"] },
        ]
    }

    function test_entriesOfTheEdition(data) {
        const bar = makeBar(data.store)
        const menu = bar.applicationMenu
        compare(menu.title, "Clearnook")
        compare(JSON.stringify(entries(menu)), JSON.stringify(data.entries))
        // The toggles are check boxes showing their settings' defaults.
        for (const name of ["menuBarToggle", "diskNoticeToggle", "loginToggle"])
            verify(entry(menu, name).checkable, name)
        verify(entry(menu, "menuBarToggle").checked)
        verify(entry(menu, "diskNoticeToggle").checked)
        verify(!entry(menu, "loginToggle").checked)
    }

    // Without a tray the menu opens the menu-bar panel, and only while the extra is switched on.
    function test_panelEntryStandsInForTheTray_data() {
        return [
            { tag: "no tray", tray: false, on: true, shown: true },
            { tag: "tray", tray: true, on: true, shown: false },
            { tag: "switched off", tray: false, on: false, shown: false },
        ]
    }

    function test_panelEntryStandsInForTheTray(data) {
        commands.hasTray = data.tray
        Defaults.setValue("Menüleiste", data.on)
        const bar = makeBar(false)
        const menu = bar.applicationMenu
        compare(entries(menu).indexOf("Menüleisten-Panel öffnen") >= 0, data.shown)
        if (data.shown) {
            entry(menu, "menuBarPanelItem").triggered()
            compare(commands.panelOpens, 1)
        }
    }

    // Wide enough for its longest entry: nothing is cut.
    function test_asWideAsItsLongestEntry() {
        const bar = makeBar(false)
        const menu = bar.applicationMenu
        menu.open()
        tryCompare(menu, "opened", true)
        for (let i = 0; i < menu.count; ++i) {
            const e = menu.itemAt(i)
            if (e.visible)
                verify(e.width >= e.implicitWidth, e.text)
        }
        const longest = entry(menu, "diskNoticeToggle")
        verify(longest.width >= longest.implicitWidth)
        menu.close()
    }

    function test_updateSearchWhileChecking() {
        const bar = makeBar(false)
        const search = entry(bar.applicationMenu, "checkForUpdates")
        verify(search.enabled)
        updater.isChecking = true
        verify(!search.enabled)
        updater.isChecking = false
        verify(search.enabled)
        updater.isConfigured = false
        verify(!search.enabled)
        updater.isConfigured = true
        search.triggered()
        compare(updater.checks, 1)
    }

    function clickEntry(bar, name) {
        const menu = bar.applicationMenu
        menu.open()
        tryCompare(menu, "opened", true)
        const e = entry(menu, name)
        waitForRendering(e)
        mouseClick(e)
        tryCompare(menu, "visible", false)
    }

    // Switching the hang notice on asks for accessibility (the commands decide whether the
    // trust is missing); switching it off never asks.
    function test_hangNoticeAsksForAccessibility() {
        const bar = makeBar(false)
        clickEntry(bar, "hangNoticeToggle")
        compare(Defaults.value("HinweisHaengendeProgramme", true), false)
        clickEntry(bar, "hangNoticeToggle")
        compare(Defaults.value("HinweisHaengendeProgramme", false), true)
        compare(JSON.stringify(commands.switched), JSON.stringify([false, true]))
    }

    function test_togglesWriteTheirSettings() {
        const bar = makeBar(false)
        clickEntry(bar, "menuBarToggle")
        compare(Defaults.value("Menüleiste", true), false)
        clickEntry(bar, "diskNoticeToggle")
        compare(Defaults.value("HinweisWenigSpeicher", true), false)
        clickEntry(bar, "loginToggle")
        compare(commands.launchesAtLogin, true)
    }

    function test_aboutAndQuit() {
        const bar = makeBar(false)
        let about = 0
        let quit = 0
        bar.aboutRequested.connect(() => about++)
        bar.quitRequested.connect(() => quit++)
        clickEntry(bar, "aboutItem")
        clickEntry(bar, "quitItem")
        compare(about, 1)
        compare(quit, 1)
        compare(entry(bar.applicationMenu, "quitItem").shortcutText, "⌃Q")
    }
}
