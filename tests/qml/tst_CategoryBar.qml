import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "CategoryBar"
    when: windowShown
    width: 600
    height: 300
    visible: true

    Component {
        id: bar
        CategoryBar {
            width: 500
            total: 1000
        }
    }

    Component { id: segment; StorageSegment { } }

    function sliver(b, name) {
        return findChild(b.bar, "sliver:" + name)
    }

    function test_widths() {
        const b = createTemporaryObject(bar, test, {
            segments: [
                { name: "Fotos", color: Theme.photos, bytes: 500 },
                { name: "Protokolle", color: Theme.logs, bytes: 1 },
                { name: "Papierkorb", color: Theme.trash, bytes: 0 },
                { name: "Caches", color: Theme.caches, bytes: 100 }
            ]
        })
        waitForItemPolished(b)
        compare(b.bar.height, 14)
        compare(sliver(b, "Fotos").width, 250)
        // Every non-empty category stays visible as a sliver of at least 3 points.
        compare(sliver(b, "Protokolle").width, 3)
        verify(!sliver(b, "Papierkorb").visible)
        compare(sliver(b, "Caches").width, 50)
        // 2 points between neighbours; what the total leaves over stays empty at the end.
        tryVerify(() => sliver(b, "Caches").mapToItem(b.bar, 0, 0).x === 250 + 2 + 3 + 2)
        verify(sliver(b, "Caches").mapToItem(b.bar, 0, 0).x + 50 < 500)
    }

    // A total below 1 counts as 1, so nothing divides by zero.
    function test_smallTotal() {
        const b = createTemporaryObject(bar, test, { total: 0, segments: [{ name: "A", color: "red", bytes: 1 }] })
        compare(sliver(b, "A").width, 500)
    }

    function test_legendListsEverySegment() {
        const b = createTemporaryObject(bar, test, {
            segments: [
                { name: "Fotos", color: Theme.photos, bytes: 1500000 },
                { name: "Papierkorb", color: Theme.trash, bytes: 0 }
            ]
        })
        const photos = findChild(b.legend, "legend:Fotos")
        const trash = findChild(b.legend, "legend:Papierkorb")
        verify(photos && trash)
        compare(findChild(photos, "bytes").text, Format.byteText(1500000))
        compare(findChild(trash, "bytes").text, Format.byteText(0))
        // Columns of at least 150 points: three fit into 500.
        compare(b.legend.columns, 3)
        b.width = 300
        compare(b.legend.columns, 1)
        b.width = 320
        compare(b.legend.columns, 2)
    }

    // New sizes spring in; the rows stay, so nothing jumps.
    function test_newSizesAnimate() {
        const b = createTemporaryObject(bar, test, { segments: [{ name: "A", color: "red", bytes: 200 }] })
        const a = sliver(b, "A")
        compare(a.width, 100)
        b.segments = [{ name: "A", color: "red", bytes: 800 }]
        compare(sliver(b, "A"), a)
        verify(a.width < 400)
        tryVerify(() => Math.abs(a.width - 400) < 0.5, 3000)
    }

    function test_segmentObjects() {
        const s = createTemporaryObject(segment, test, { name: "Videos", color: Theme.videos, bytes: 300 })
        const b = createTemporaryObject(bar, test, { segments: [s] })
        compare(sliver(b, "Videos").width, 150)
        verify(Qt.colorEqual(sliver(b, "Videos").tone, Theme.videos))
    }
}
