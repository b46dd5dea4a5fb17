import QtQuick
import QtTest
import Clearnook.Example

TestCase {
    id: test
    name: "ExampleService"
    when: windowShown

    ExampleService { id: service }

    ListView {
        id: list
        width: 200; height: 400
        model: service.items
        delegate: Text { required property string name; required property double size; text: name }
    }

    SignalSpy { id: removals; target: service.items; signalName: "rowsRemoved" }
    SignalSpy { id: resets; target: service.items; signalName: "modelReset" }
    SignalSpy { id: scanning; target: service; signalName: "isScanningChanged" }

    function test_scanThenPrune() {
        service.scan(5)
        tryCompare(service, "hasScanned", true)
        compare(service.isScanning, false)
        compare(scanning.count, 2)
        compare(list.count, 5)
        compare(service.items.get(0).name, "Datei 5")
        compare(service.message, "5 Dateien gefunden")

        service.prune(3)
        compare(list.count, 3)
        compare(removals.count, 1)
        compare(resets.count, 0)

        // The same list again changes nothing.
        service.scan(3)
        tryCompare(service, "isScanning", false)
        compare(removals.count, 1)
        compare(resets.count, 0)
    }
}
