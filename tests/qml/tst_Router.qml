import QtQuick
import QtTest
import Clearnook.Ui

// The router, the destinations and the edition as pages see them.
TestCase {
    id: testCase
    name: "Router"

    SignalSpy {
        id: selections
        target: Router
        signalName: "selectionChanged"
    }

    // The router is the run's one instance: other tests may have moved it.
    function init() {
        Router.selection = Destination.Overview
        Router.requestFullScan = false
        selections.clear()
    }

    function cleanup() {
        Router.selection = Destination.Overview
        Router.requestFullScan = false
        selections.clear()
    }

    function test_selectionFromQml() {
        compare(Router.selection, Destination.Overview)
        Router.selection = Destination.LargeFiles
        Router.selection = Destination.LargeFiles
        compare(selections.count, 1)
        compare(Router.selection, Destination.LargeFiles)
        compare(Destinations.title(Router.selection), "Große Dateien")
        compare(Destinations.rawValue(Router.selection), "largeFiles")
        compare(Destinations.fromRawValue("largeFiles"), Destination.LargeFiles)
        compare(Destinations.fromRawValue("LargeFiles"), -1)
    }

    function test_tableFromQml() {
        const all = Destinations.all
        compare(all.length, 14)
        compare(all[0], Destination.Overview)
        compare(all[13], Destination.Updates)
        compare(Destinations.icon(Destination.Updates), "arrow.down.app")
        verify(Qt.colorEqual(Destinations.color(Destination.LargeFiles), Theme.files))
        verify(Qt.colorEqual(Destinations.color(Destination.Overview), Theme.accent))
        for (const destination of all)
            verify(Edition.isAvailable(destination))
        compare(Edition.isAppStore, false)
    }
}
