import QtQuick
import QtTest
import Clearnook.Ui
import Clearnook.App

TestCase {
    id: testCase
    name: "RootView"
    when: windowShown
    width: 1120
    height: 720

    Component { id: rootComponent; RootView { anchors.fill: parent } }
    property var root

    function init() {
        Defaults.setValue("introGesehen", true) // the intro has its own test
        Router.selection = Destination.Overview
        root = createTemporaryObject(rootComponent, testCase)
        verify(root)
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
}
